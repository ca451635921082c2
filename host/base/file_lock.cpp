// flock on a file kept for the purpose: a lock on the file it guards would be
// lost whenever that file is replaced by a rename.
#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

Status FileLock::Acquire(const std::string& path, Mode mode) {
  // flock needs no write access: an existing lock file is opened for reading,
  // so that a shared lock works on a read-only file system too.
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_.valid() && errno == ENOENT) {
    fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  }
  if (!fd_.valid()) return Status::Error("cannot open " + path + ": " + std::strerror(errno));
  const int operation = mode == Mode::kShared ? LOCK_SH : LOCK_EX;
  while (::flock(fd_.get(), operation) != 0) {
    if (errno == EINTR) continue;
    Status error = Status::Error("cannot lock " + path + ": " + std::strerror(errno));
    fd_.Reset();
    return error;
  }
  return Status::Ok();
}
