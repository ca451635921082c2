// An advisory lock on a file of its own, for what several processes of one
// state change together: the users file, the theme snapshots.
#pragma once

#include "base/status.h"
#include "unique_fd.h"

#include <string>

class FileLock {
 public:
  enum class Mode { kShared, kExclusive };

  // Opens `path` (made with mode 0600 when missing, and left in place) and
  // waits until it holds the lock: kShared beside other shared holders,
  // kExclusive alone. The lock lasts until the object goes. An error names the
  // path when the file cannot be opened or locked.
  Status Acquire(const std::string& path, Mode mode);

 private:
  UniqueFd fd_;
};
