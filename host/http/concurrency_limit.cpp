// The counting semaphore behind ConcurrencyLimit.
#include "http/concurrency_limit.h"

#include <algorithm>

// With no places at all, every Enter would wait in vain.
ConcurrencyLimit::ConcurrencyLimit(int most) : free_(std::max(1, most)) {}

bool ConcurrencyLimit::Enter(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked again on each wake-up, so another thread may take the place first.
  if (!left_.wait_for(lock, wait, [this] { return free_ > 0; })) return false;
  --free_;
  return true;
}

void ConcurrencyLimit::Leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
  }
  left_.notify_one();
}
