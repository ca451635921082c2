// The share path resolver in a private view whose shares file lists a few
// shares laid out to tempt it: links out of a share, into a sibling whose name
// starts the same, into a share of other readers, a share whose folder is a
// link, one whose folder is missing, a second line for a share. An input is
// the user's name on its first line and the browser path after it.
// - Whatever is resolved is a regular file that lies, by its real path, in the
//   folder of the share that the path names, for a user who may read that share;
//   the parts of the answer fit together.
// - A refusal leaves the outputs as they were.
// - A plain path to a file of a share the user may read is resolved.
#include "fuzz_harness.h"
#include "fuzz_input.h"
#include "fuzz_scratch.h"
#include "velmar_file_share.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ModelShare {
  std::string folder;               // as the shares file names it
  std::set<std::string> readers;    // empty: everyone
  std::set<std::string> files;      // real paths of the regular files inside
  std::set<std::string> plainPaths; // "/NAME/dir/file" for the files reached without links
};

std::map<std::string, ModelShare> gShares;

void Put(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << contents;
}

// The folders and links; every link that leaves its share or enters another
// is there to be refused.
void LayOut(const fs::path& root) {
  const fs::path shares = root / "shares";
  Put(shares / "Public/a.png", "a");
  Put(shares / "Public/sub/b.png", "b");
  Put(shares / "Public/sub/deeper/c.png", "c");
  Put(shares / "Public2/x.png", "x");
  Put(shares / "Private/p.png", "p");
  Put(shares / "Carol/c.png", "c");
  Put(shares / "My Share/m.png", "m");
  Put(root / "outside.png", "outside");
  fs::create_directories(shares / "Empty");
  fs::create_symlink("sub/b.png", shares / "Public/in.png");
  fs::create_symlink("sub", shares / "Public/dirlink");
  fs::create_symlink("../../outside.png", shares / "Public/out.png");
  fs::create_symlink("../Public2/x.png", shares / "Public/twin.png");
  fs::create_symlink(shares / "Private/p.png", shares / "Public/private.png");
  fs::create_symlink("..", shares / "Public/up");
  fs::create_symlink("loop", shares / "Public/loop");
  fs::create_symlink("/etc/vexo/shares.conf", shares / "Public/conf");
  fs::create_symlink(shares / "Public", root / "public-link");
}

ModelShare Share(const std::string& folder, std::set<std::string> readers) {
  ModelShare share{folder, std::move(readers), {}, {}};
  return share;
}

void Describe(const fs::path& root) {
  const std::string shares = (root / "shares").string();
  gShares["Public"] = Share(shares + "/Public", {});
  gShares["Public2"] = Share(shares + "/Public2", {});
  gShares["Private"] = Share(shares + "/Private", {"alice", "bob"});
  gShares["Carol"] = Share(shares + "/Carol", {"carol"});
  gShares["My Share"] = Share(shares + "/My Share", {});
  gShares["Empty"] = Share(shares + "/Empty", {});
  gShares["Linked"] = Share((root / "public-link").string(), {});
  gShares["Gone"] = Share(shares + "/Gone", {});
  for (auto& [name, share] : gShares) {
    std::error_code error;
    const fs::path real = fs::canonical(share.folder, error);
    if (error) continue;
    for (auto it = fs::recursive_directory_iterator(real); it != fs::end(it); ++it) {
      if (!fs::is_regular_file(it->symlink_status())) continue;
      share.files.insert(fs::canonical(it->path()).string());
      share.plainPaths.insert("/" + name + "/" + fs::relative(it->path(), real).string());
    }
  }
  std::ofstream(kSharesFile) << "Public\t" << gShares["Public"].folder << "\t*\n"
                             << "Public2\t" << gShares["Public2"].folder << "\t*\n"
                             << "malformed line without tabs\n"
                             << "Private\t" << gShares["Private"].folder << "\talice, bob \n"
                             << "Private\t" << gShares["Public"].folder << "\t*\n"
                             << "Carol\t" << gShares["Carol"].folder << "\tcarol\r\n"
                             << "My Share\t" << gShares["My Share"].folder << "\t*\n"
                             << "Empty\t" << gShares["Empty"].folder << "\t*\n"
                             << "Linked\t" << gShares["Linked"].folder << "\t*\n"
                             << "Gone\t" << gShares["Gone"].folder << "\t*\n"
                             << "Relative\tshares/Public\t*\n";
}

bool MayRead(const ModelShare& share, const std::string& user) {
  return !user.empty() && (share.readers.empty() || share.readers.count(user) > 0);
}

// The share that a browser path names: its first component.
std::string ShareNamed(const std::string& path) {
  size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) return "";
  return path.substr(start, path.find('/', start) - start);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path root = EnterFuzzSandbox("vexo-fuzz-shares-");
  fs::create_directories(fs::path(kSharesFile).parent_path());
  LayOut(root);
  Describe(root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  const std::string user = TakeLine(&text);
  // The resolver takes a C string.
  const std::string path = text.substr(0, text.find('\0'));

  const std::string unset = "<unset>";
  std::string fullPath = unset, shareName = unset, shareFolder = unset, relativePath = unset;
  int found = VelmarFileShare().WfmFullPathGet(path.c_str(), fullPath, shareName, shareFolder,
                                               relativePath, user);
  const std::string named = ShareNamed(path);
  auto share = gShares.find(named);
  const bool readable = share != gShares.end() && MayRead(share->second, user);
  if (found == 0) {
    FUZZ_CHECK(fullPath == unset && shareName == unset && shareFolder == unset &&
                   relativePath == unset,
               "a refusal filled its outputs: %s", fullPath.c_str());
    FUZZ_CHECK(!readable || share->second.plainPaths.count(path) == 0,
               "%s was refused to %s", path.c_str(), user.c_str());
    return 0;
  }
  FUZZ_CHECK(share != gShares.end() && shareName == named, "[%s] resolved as share [%s]",
             path.c_str(), shareName.c_str());
  FUZZ_CHECK(readable, "[%s] of %s resolved for [%s]", path.c_str(), named.c_str(), user.c_str());
  FUZZ_CHECK(share->second.files.count(fullPath) > 0, "[%s] resolved to %s, not a file of %s",
             path.c_str(), fullPath.c_str(), named.c_str());
  FUZZ_CHECK(shareFolder == fs::canonical(share->second.folder).string() &&
                 shareFolder + "/" + relativePath == fullPath,
             "the parts do not fit: %s + %s for %s", shareFolder.c_str(), relativePath.c_str(),
             fullPath.c_str());
  return 0;
}
