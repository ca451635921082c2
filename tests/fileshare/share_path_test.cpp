// The share path resolver: which browser paths reach a file, for whom, and that
// no spelling, link or missing right gets out of a share.
#include "support/module_fixture.h"
#include "velmar_file_share.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds a small tree of shares under the scratch folder, with links that stay inside a share,
// leave it or lead into its neighbour, and asks the resolver for paths in it. SetUp writes the
// tree and the shares file before each test. The case tables of both tests go through Resolve,
// which turns an answer of zero into an empty string and, on success, checks the resolver's output
// strings against each other.
class SharePathTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    root = scratch + "/shares";
    fs::create_directories(root + "/Docs/sub");
    fs::create_directories(root + "/Docs2");
    fs::create_directories(root + "/Private");
    WriteFile(root + "/Docs/a.png", "a");
    WriteFile(root + "/Docs/sub/b.png", "b");
    WriteFile(root + "/Docs2/x.png", "x");
    WriteFile(root + "/Private/p.png", "p");
    WriteFile(scratch + "/outside.png", "outside");
    fs::create_symlink("sub/b.png", root + "/Docs/in.png");
    fs::create_symlink(scratch + "/outside.png", root + "/Docs/out.png");
    // Docs2 begins with the letters of Docs, so a comparison of bare path prefixes, without the
    // separator, would take this target for a file inside Docs.
    fs::create_symlink("../Docs2/x.png", root + "/Docs/twin.png");
    fs::create_symlink(root + "/Docs", scratch + "/docs-link");
    fs::create_directories("/etc/vexo");
    // The malformed line stands in the middle, so the Private and Linked cases also show that
    // reading goes on after it. The space in "alice, bob" must not become part of the name bob.
    WriteFile(kSharesFile,
              "Docs\t" + root + "/Docs\t*\n"
              "Docs2\t" + root + "/Docs2\t*\n"
              "malformed line without tabs\n"
              "Private\t" + root + "/Private\talice, bob\n"
              "Linked\t" + scratch + "/docs-link\t*\n");
  }

  // The resolved path, or "" when the resolver answers zero.
  std::string Resolve(const char* name, const std::string& user) {
    std::string fullPath, shareName, shareFolder, relativePath;
    int found = VelmarFileShare().WfmFullPathGet(name, fullPath, shareName, shareFolder,
                                                 relativePath, user);
    if (found == 0) {
      EXPECT_EQ(fullPath, "") << "a refusal resolves nothing";
      return "";
    }
    EXPECT_EQ(shareFolder + "/" + relativePath, fullPath);
    // For "/Docs/a.png" and the share name "Docs" this takes five characters from index 1,
    // "Docs/", so the share is the whole first path segment.
    EXPECT_EQ(std::string(name).substr(1, shareName.size() + 1), shareName + "/");
    return fullPath;
  }

  std::string root;
};

TEST_F(SharePathTest, ReachesRegularFilesInsideAReadableShare) {
  struct Case {
    const char* name;
    const char* user;
    std::string expected;
  };
  const Case cases[] = {
      {"/Docs/a.png", "admin", root + "/Docs/a.png"},
      {"/Docs/sub/../a.png", "admin", root + "/Docs/a.png"},
      {"/Docs/./sub//b.png", "admin", root + "/Docs/sub/b.png"},
      {"/Docs/in.png", "admin", root + "/Docs/sub/b.png"},
      {"/Linked/a.png", "admin", root + "/Docs/a.png"},
      {"/Private/p.png", "alice", root + "/Private/p.png"},
      {"/Private/p.png", "bob", root + "/Private/p.png"},
  };
  for (const Case& c : cases) {
    // The expected path is made canonical too, because the scratch folder may itself lie behind a
    // link.
    EXPECT_EQ(Resolve(c.name, c.user), fs::weakly_canonical(c.expected).string())
        << c.name << " as " << c.user;
  }
}

TEST_F(SharePathTest, RefusesWhatLeavesTheShareOrIsNotAReadableFile) {
  struct Case {
    const char* name;
    const char* user;
  };
  // The first case ends at a file that admin can read through Docs2, yet it is refused because the
  // path names Docs. "alic" shows that user names are compared whole, and the empty user gets
  // nothing even from a share open to "*".
  const Case cases[] = {
      {"/Docs/../Docs2/x.png", "admin"},
      {"/Docs/sub/../../../outside.png", "admin"},
      {"/Docs/out.png", "admin"},
      {"/Docs/twin.png", "admin"},
      {"/Docs/sub", "admin"},
      {"/Docs", "admin"},
      {"/Docs/missing.png", "admin"},
      {"/Nothing/a.png", "admin"},
      {"/malformed line without tabs/a.png", "admin"},
      {"/Private/p.png", "carol"},
      {"/Private/p.png", "alic"},
      {"/Private/p.png", ""},
      {"/Docs/a.png", ""},
      {"", "admin"},
      {"/", "admin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(c.name, c.user), "") << c.name << " as \"" << c.user << "\"";
  }
  // Called directly, because Resolve would build a std::string from the null name if the answer
  // were not zero.
  std::string fullPath, shareName, shareFolder, relativePath;
  EXPECT_EQ(VelmarFileShare().WfmFullPathGet(nullptr, fullPath, shareName, shareFolder,
                                             relativePath, "admin"),
            0);
}

}  // namespace
