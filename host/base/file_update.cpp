// Locked read-change-replace of a small text file, and the replacement itself.
// The lock is a file of its own beside the target, because the target itself is
// replaced by every change and a lock on it would be lost with the old inode.
#include "base/file_update.h"

#include "base/file_lock.h"
#include "fd_io.h"
#include "unique_fd.h"

#include <fcntl.h>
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

}  // namespace

Status ReplaceFile(const std::string& path, mode_t mode, const std::string& data) {
  std::string tmp = path + ".XXXXXX";
  UniqueFd fd(::mkstemp(&tmp[0]));
  if (!fd.valid()) {
    return Status::Error("cannot create a temporary file beside " + path + ": " + Errno());
  }
  Status status = WriteAll(fd.get(), data.data(), data.size()) ? Status::Ok() : Status::Error(Errno());
  if (status.ok() && ::fchmod(fd.get(), mode) != 0) status = Status::Error(Errno());
  if (status.ok() && ::fsync(fd.get()) != 0) status = Status::Error(Errno());
  if (!fd.Close() && status.ok()) status = Status::Error(Errno());
  if (status.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) status = Status::Error(Errno());
  if (!status.ok()) {
    ::unlink(tmp.c_str());
    return Status::Error("cannot write " + path + ": " + status.message());
  }
  // The rename is only durable once the folder's entry is on disk too.
  UniqueFd dir(::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return Status::Ok();
}

Status ReadWholeFile(const std::string& path, std::string* data) {
  data->clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) return Status::Ok();
  if (!fd.valid() || !ReadToEnd(fd.get(), data)) {
    return Status::Error("cannot read " + path + ": " + Errno());
  }
  return Status::Ok();
}

Status UpdateFile(const std::string& path, mode_t mode,
                  const std::function<Status(std::string* text)>& change) {
  FileLock lock;
  Status status = lock.Acquire(path + ".lock", FileLock::Mode::kExclusive);
  std::string text;
  if (status.ok()) status = ReadWholeFile(path, &text);
  if (status.ok()) status = change(&text);
  if (status.ok()) status = ReplaceFile(path, mode, text);
  return status;
}
