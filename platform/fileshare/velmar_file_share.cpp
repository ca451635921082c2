// The share path resolver: "/SHARE/rest" to a real file inside that share's
// folder, for a user who may read the share. Both the folder and the target are
// resolved by the kernel (realpath), so ".", ".." and symbolic links are judged
// by where they really lead, not by how the path is spelt.
#include "velmar_file_share.h"

#include "share_table.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace {

bool RealPath(const std::string& path, std::string& real) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return false;
  real = buffer;
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int VelmarFileShare::WfmFullPathGet(const char* name, std::string& fullPath, std::string& shareName,
                                    std::string& shareFolder, std::string& relativePath,
                                    std::string user) {
  if (name == nullptr) return 0;
  std::string path(name);
  size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) return 0;
  size_t slash = path.find('/', start);
  std::string share = path.substr(start, slash == std::string::npos ? std::string::npos
                                                                    : slash - start);
  std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);

  ShareEntry entry;
  if (!FindShare(kSharesFile, share, entry) || !MayRead(entry, user)) return 0;
  std::string folder;
  std::string target;
  if (!RealPath(entry.folder, folder) || !RealPath(folder + "/" + rest, target)) return 0;
  if (!IsInsideFolder(target, folder) || !IsRegularFile(target)) return 0;

  fullPath = target;
  shareName = entry.name;
  shareFolder = folder;
  // A regular file is never the folder itself, so a separator follows the folder.
  relativePath = target.substr(folder == "/" ? 1 : folder.size() + 1);
  return 1;
}
