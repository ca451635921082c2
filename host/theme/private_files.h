// The files that a theme operation needs while it runs (images copied out of
// the store, out of an archive or from where they are installed), removed
// together when the operation ends.
#pragma once

#include "base/status.h"
#include "theme/look.h"
#include "unique_fd.h"

#include <string>
#include <vector>

class PrivateFiles {
 public:
  // The files go in `dir`, which must exist (a state's STATE/tmp).
  explicit PrivateFiles(std::string dir) : dir_(std::move(dir)) {}
  ~PrivateFiles();
  PrivateFiles(const PrivateFiles&) = delete;
  PrivateFiles& operator=(const PrivateFiles&) = delete;

  // A new empty file of mode 0600 with a unique name, open for writing in `fd`,
  // its path in `path`. It is removed with the others.
  Status Make(UniqueFd* fd, std::string* path);

  // A new file holding the bytes of the regular file `from`, copied as
  // CopyHashed reads them: `image` gets the copy's path, its SHA-256 and size.
  Status CopyIn(const std::string& from, long long limit, LookImage* image);

 private:
  std::string dir_;
  std::vector<std::string> paths_;
};
