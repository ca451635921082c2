// The lock of one history: an exclusive flock on a lock file of its own, held
// while an entry is added, so that adds from any processes or threads take turns.
#pragma once

#include "outcome.h"
#include "unique_fd.h"

#include <string>

namespace ImageSelectorUtils {

class HistoryLock {
 public:
  // Creates the lock file when missing and waits until the lock is ours.
  Outcome Acquire(const std::string& lockPath);

 private:
  UniqueFd fd_;
};

}  // namespace ImageSelectorUtils
