// Files made with mkostemp, so that their names are unguessable and their mode
// 0600, and unlinked when the object goes.
#include "theme/private_files.h"

#include "theme/image_digest.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Makes files in one folder and remembers each path, so that the destructor can unlink them;
// CopyIn builds on Make. A path handed out is good only while the object lives.
PrivateFiles::~PrivateFiles() {
  for (const std::string& path : paths_) unlink(path.c_str());
}

Status PrivateFiles::Make(UniqueFd* fd, std::string* path) {
  std::string name = dir_ + "/theme-XXXXXX";
  fd->Reset(mkostemp(&name[0], O_CLOEXEC));
  if (!fd->valid()) {
    return Status::Error("cannot make a file in " + dir_ + ": " + std::strerror(errno));
  }
  // Noted before any bytes are copied, so a CopyIn that fails halfway still leaves its file to the
  // destructor.
  paths_.push_back(name);
  *path = name;
  return Status::Ok();
}

Status PrivateFiles::CopyIn(const std::string& from, long long limit, LookImage* image) {
  UniqueFd fd;
  std::string path;
  Status status = Make(&fd, &path);
  if (status.ok()) status = CopyHashed(from, fd.get(), limit, image);
  if (status.ok() && !fd.Close()) {
    status = Status::Error("cannot write " + path + ": " + std::strerror(errno));
  }
  if (status.ok()) image->path = path;
  return status;
}
