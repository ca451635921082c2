// The history lock. It is an flock, not an fcntl lock: an flock belongs to the
// open file, so two adds in one process exclude each other as well as adds in
// different processes, and the kernel releases it when a holder dies.
#include "history_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace ImageSelectorUtils {

Outcome HistoryLock::Acquire(const std::string& lockPath) {
  fd_.Reset(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd_.valid()) return Outcome::Fail("cannot open " + lockPath + ": " + std::strerror(errno));
  while (flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR)
      return Outcome::Fail("cannot lock " + lockPath + ": " + std::strerror(errno));
  }
  return Outcome::Ok();
}

}  // namespace ImageSelectorUtils
