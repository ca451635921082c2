// Counting failed sign-ins in a window and locking a name or address out.
#include "auth_limiter.h"

#include <algorithm>

namespace {

std::string NameKey(const std::string& name) { return "name:" + name; }
std::string AddressKey(const std::string& address) { return "addr:" + address; }

}  // namespace

// The caller must hold mutex_. Whole seconds round down, so 400 ms left would read as 0, meaning
// unlocked; it is raised to 1.
long long LoginLimiter::SecondsLocked(const std::string& key,
                                      std::chrono::steady_clock::time_point now) {
  auto it = records_.find(key);
  if (it == records_.end() || it->second.lockedUntil <= now) return 0;
  auto left = std::chrono::duration_cast<std::chrono::seconds>(it->second.lockedUntil - now);
  return std::max<long long>(1, left.count());
}

long long LoginLimiter::RetryAfter(const std::string& name, const std::string& address) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  return std::max(SecondsLocked(NameKey(name), now), SecondsLocked(AddressKey(address), now));
}

// The caller must hold mutex_. The window is fixed, not sliding: it opens at a failure and later
// ones do not extend it. With a limit of 5 the results are 1, 2, 3, 4, then 0 as the fifth starts
// the lockout and resets the count.
int LoginLimiter::Count(const std::string& key, int limit,
                        std::chrono::steady_clock::time_point now) {
  Record& record = records_[key];
  if (now - record.windowStart >= limits_.window) {
    record.failures = 0;
    record.windowStart = now;
  }
  if (++record.failures >= limit) {
    record.lockedUntil = now + limits_.lockout;
    record.failures = 0;
    record.windowStart = now;
  }
  return record.failures;
}

std::chrono::milliseconds LoginLimiter::Failed(const std::string& name,
                                               const std::string& address) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // Forget records that can no longer matter, so guessed names cannot pile up.
  for (auto it = records_.begin(); it != records_.end();) {
    // Both tests are needed, since a lockout may outlast the window.
    bool stale = it->second.lockedUntil <= now && now - it->second.windowStart >= limits_.window;
    it = stale ? records_.erase(it) : std::next(it);
  }
  int byName = Count(NameKey(name), limits_.failures, now);
  Count(AddressKey(address), limits_.failures * limits_.addressFactor, now);
  // The delay follows the name's count alone: 150, 300, 450, then at most 600 ms.
  return std::chrono::milliseconds(150 * std::min(byName, 4));
}

// Clears the name's count and any lockout, but the address keeps its failures.
void LoginLimiter::Succeeded(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.erase(NameKey(name));
}
