// The share path resolver: turns a path as the file browser shows it,
// "/SHARE/dir/file.png", into the file's full path, for one user.
//
// Shares are listed in kSharesFile, one a line: NAME<TAB>FOLDER<TAB>READERS, where
// FOLDER is an absolute path and READERS is "*" (every user) or user names
// separated by ",". The host writes that file; this library only reads it.
#pragma once

#include <string>

constexpr const char* kSharesFile = "/etc/vexo/shares.conf";

class VelmarFileShare {
 public:
  // Non-zero when `name` resolves, with the full path in `fullPath`. Zero, and
  // nothing resolved, when the share does not exist, `user` may not read it,
  // the path (after ".", ".." and every symbolic link) leaves the share's
  // folder, or the target is not a regular file. `shareName`, `shareFolder` and
  // `relativePath` are filled on success with the parts of the answer.
  int WfmFullPathGet(const char* name, std::string& fullPath, std::string& shareName,
                     std::string& shareFolder, std::string& relativePath, std::string user);
};
