// A bound on how many of a costly job run at once, with a bounded wait for the
// rest: a counting semaphore whose waits end after a given time. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class ConcurrencyLimit {
 public:
  // At most `most` (at least 1) places taken at once.
  explicit ConcurrencyLimit(int most);

  // Takes a place, waiting up to `wait` for one to be left; false when none was
  // left in time. Waiters are not served in a fixed order.
  bool Enter(std::chrono::milliseconds wait);
  // Gives back a place that Enter took.
  void Leave();

  // A place held for the life of the object, when one was free in time.
  class Place {
   public:
    Place(ConcurrencyLimit* limit, std::chrono::milliseconds wait)
        : limit_(limit->Enter(wait) ? limit : nullptr) {}
    ~Place() {
      if (limit_ != nullptr) limit_->Leave();
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    bool taken() const { return limit_ != nullptr; }

   private:
    ConcurrencyLimit* limit_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  int free_;
};
