// Which file a URL path of the web root names, in process: folders, links into
// the installed images and out of both roots, and the paths that never lead
// anywhere.
#include "http/static_files.h"
#include "temp_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The temporary folder may itself be reached through a link, so expected paths are resolved before
// they are compared. A path that cannot be resolved gives "".
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Lets a failed comparison print words instead of a number. The last return is for a value outside
// the enumerators.
const char* Name(StaticFiles::Found found) {
  switch (found) {
    case StaticFiles::Found::kFile: return "file";
    case StaticFiles::Found::kRedirect: return "redirect";
    case StaticFiles::Found::kNotFound: return "not found";
  }
  return "?";
}

// The tree is built before the resolver and has one entry for each kind of result: plain files, a
// folder without an index, a link into the images, links out of both roots, and things that are
// not regular files.
TEST(StaticFilesTest, ResolvesPathsInsideTheRootsOnly) {
  TempState folder;
  const std::string web = folder.path() + "/web";
  const std::string images = folder.path() + "/images";
  folder.Write("web/index.html", "<p>login</p>");
  folder.Write("web/theme/index.html", "<p>theme</p>");
  folder.Write("web/assets/a.css", "p{}");
  folder.Write("web/empty/.keep", "");
  folder.Write("images/login_logo.png", "png");
  folder.Write("secret", "root:x");
  ASSERT_EQ(symlink((images + "/login_logo.png").c_str(), (web + "/login_logo.png").c_str()), 0);
  ASSERT_EQ(symlink((folder.path() + "/secret").c_str(), (web + "/out").c_str()), 0);
  // Leads to the parent of both roots, so "/up/secret" has no ".." in it and goes out only by way
  // of the link.
  ASSERT_EQ(symlink(folder.path().c_str(), (web + "/up").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (web + "/null").c_str()), 0);
  // A plain open of a fifo for reading waits for a writer, so a resolver that tried it would hang
  // the test.
  ASSERT_EQ(mkfifo((web + "/fifo").c_str(), 0600), 0);
  StaticFiles files(web, images);

  const std::string realWeb = RealPath(web);
  static const struct {
    std::string path;
    StaticFiles::Found found;
    std::string target;  // under the web root, or the redirect's URL
  } cases[] = {
      {"/", StaticFiles::Found::kFile, "/index.html"},
      {"/theme/", StaticFiles::Found::kFile, "/theme/index.html"},
      {"/assets/a.css", StaticFiles::Found::kFile, "/assets/a.css"},
      {"/theme", StaticFiles::Found::kRedirect, "/theme/"},
      {"//theme", StaticFiles::Found::kRedirect, "/theme/"},
      {"/assets//", StaticFiles::Found::kNotFound, ""},
      {"/empty/", StaticFiles::Found::kNotFound, ""},
      {"/missing.html", StaticFiles::Found::kNotFound, ""},
      {"/out", StaticFiles::Found::kNotFound, ""},
      {"/up/secret", StaticFiles::Found::kNotFound, ""},
      {"/null", StaticFiles::Found::kNotFound, ""},
      {"/fifo", StaticFiles::Found::kNotFound, ""},
      {"/../secret", StaticFiles::Found::kNotFound, ""},
      {"/theme/../index.html", StaticFiles::Found::kNotFound, ""},
      {"/..", StaticFiles::Found::kNotFound, ""},
      {"index.html", StaticFiles::Found::kNotFound, ""},
      {"", StaticFiles::Found::kNotFound, ""},
      {std::string("/index.html\0.png", 16), StaticFiles::Found::kNotFound, ""},
  };
  // The path with a NUL is given its length, 11 + 1 + 4 = 16, or the string would end at
  // "/index.html" and name a real file. "/assets//" is not found because assets has no index.html.
  for (const auto& c : cases) {
    std::string target;
    StaticFiles::Found found = files.Resolve(c.path, &target);
    EXPECT_STREQ(Name(found), Name(c.found)) << c.path;
    // The target is compared only for a file or a redirect; what it holds after "not found" is
    // left open.
    if (c.found == StaticFiles::Found::kFile) {
      EXPECT_EQ(target, realWeb + c.target) << c.path;
    } else if (c.found == StaticFiles::Found::kRedirect) {
      EXPECT_EQ(target, c.target) << c.path;
    }
  }
  std::string target;
  // Kept out of the table because its target lies under the images, while the table's files are
  // all expected under the web root.
  ASSERT_EQ(files.Resolve("/login_logo.png", &target), StaticFiles::Found::kFile);
  EXPECT_EQ(target, RealPath(images + "/login_logo.png")) << "a link into the installed images";
}

// The cases fix three rules: letter case does not matter (".JS"), a name without an extension gets
// the general binary type, and a dot in a folder's name is no extension ("/dir.png/file").
TEST(StaticFilesTest, ContentTypesByExtension) {
  static const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/app.JS", "text/javascript; charset=utf-8"},
      {"/logo.jpeg", "image/jpeg"},
      {"/x.svg", "image/svg+xml"},
      {"/readme", "application/octet-stream"},
      {"/dir.png/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentTypeOf(c.path), c.type) << c.path;
}

}  // namespace
