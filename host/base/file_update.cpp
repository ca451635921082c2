// Locked read-change-replace of a small text file. The lock is a file of its own
// beside the target, because the target itself is replaced by every change and a
// lock on it would be lost with the old inode.
#include "base/file_update.h"

#include "base/write_all.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Errno() { return std::strerror(errno); }

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status ReplaceFile(const std::string& path, mode_t mode, const std::string& data) {
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(&tmp[0]);
  if (fd < 0) return Status::Error("cannot create a temporary file beside " + path + ": " + Errno());
  Status status = WriteAll(fd, data.data(), data.size()) ? Status::Ok() : Status::Error(Errno());
  if (status.ok() && ::fchmod(fd, mode) != 0) status = Status::Error(Errno());
  if (status.ok() && ::fsync(fd) != 0) status = Status::Error(Errno());
  if (::close(fd) != 0 && status.ok()) status = Status::Error(Errno());
  if (status.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) status = Status::Error(Errno());
  if (!status.ok()) {
    ::unlink(tmp.c_str());
    return Status::Error("cannot write " + path + ": " + status.message());
  }
  // The rename is only durable once the folder's entry is on disk too.
  int dir = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Status::Ok();
}

class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    std::string lockPath = path + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      status_ = Status::Error("cannot open " + lockPath + ": " + Errno());
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      status_ = Status::Error("cannot lock " + lockPath + ": " + Errno());
      return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  const Status& status() const { return status_; }

 private:
  int fd_ = -1;
  Status status_ = Status::Ok();
};

}  // namespace

Status ReadWholeFile(const std::string& path, std::string* data) {
  data->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Status::Ok() : Status::Error("cannot read " + path + ": " + Errno());
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    data->append(buffer, static_cast<size_t>(n));
  }
  Status status = n < 0 ? Status::Error("cannot read " + path + ": " + Errno()) : Status::Ok();
  ::close(fd);
  return status;
}

Status UpdateFile(const std::string& path, mode_t mode,
                  const std::function<Status(std::string* text)>& change) {
  FileLock lock(path);
  if (!lock.status().ok()) return lock.status();
  std::string text;
  Status status = ReadWholeFile(path, &text);
  if (status.ok()) status = change(&text);
  if (status.ok()) status = ReplaceFile(path, mode, text);
  return status;
}
