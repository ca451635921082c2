// Counting failed sign-ins in a window, locking a name out for an address or an
// address out, and the delays that grow with the failures.
#include "http/auth_limiter.h"

#include <algorithm>
#include <climits>

namespace {

// The pair's own failures slow it down by at most this many steps.
constexpr int kMostPairSteps = 4;

}  // namespace

void LoginLimiter::Expire(Record* record, TimePoint now) const {
  if (record->failures > 0 && now - record->windowStart >= limits_.window) record->failures = 0;
}

long long LoginLimiter::SecondsLocked(const Record& record, TimePoint now) {
  if (record.lockedUntil <= now) return 0;
  return std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(record.lockedUntil - now).count());
}

void LoginLimiter::CountFailure(Record* record, int limit, TimePoint now) const {
  Expire(record, now);
  if (record->failures == 0) record->windowStart = now;
  if (++record->failures >= limit) {
    record->lockedUntil = now + limits_.lockout;
    record->failures = 0;
  }
}

template <typename Key>
LoginLimiter::Record* LoginLimiter::Existing(Records<Key>* records, const Key& key, TimePoint now) {
  auto it = records->find(key);
  if (it == records->end()) return nullptr;
  Expire(&it->second, now);
  return &it->second;
}

LoginLimiter::Admission LoginLimiter::Begin(const std::string& name, const std::string& address) {
  const TimePoint now = clock_();
  const int addressLimit = limits_.failures * limits_.addressFactor;
  std::lock_guard<std::mutex> lock(mutex_);
  // Looked up without being made: refused attempts must not leave records behind.
  const Record none;
  const Record* pair = Existing(&pairs_, {name, address}, now);
  const Record* byAddress = Existing(&addresses_, address, now);
  const Record* byName = Existing(&names_, name, now);
  if (pair == nullptr) pair = &none;
  if (byAddress == nullptr) byAddress = &none;
  if (byName == nullptr) byName = &none;

  long long locked = std::max(SecondsLocked(*pair, now), SecondsLocked(*byAddress, now));
  if (locked > 0) return {locked, {}};
  // The attempts under way will end within seconds, most likely as failures.
  if (pair->failures + pair->underWay >= limits_.failures ||
      byAddress->failures + byAddress->underWay >= addressLimit) {
    return {1, {}};
  }

  auto pairDelay = limits_.delayStep * std::min(pair->failures, kMostPairSteps);
  auto nameDelay = std::chrono::milliseconds(0);
  if (byName->failures >= limits_.failures) {
    nameDelay = std::min(limits_.delayStep * (byName->failures - limits_.failures + 1),
                         limits_.longestDelay);
  }
  ++pairs_[{name, address}].underWay;
  ++addresses_[address].underWay;
  ++names_[name].underWay;
  return {0, std::max(pairDelay, nameDelay)};
}

void LoginLimiter::Finish(const std::string& name, const std::string& address, LoginOutcome outcome) {
  const TimePoint now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  Record& pair = pairs_[{name, address}];
  Record& byAddress = addresses_[address];
  Record& byName = names_[name];
  for (Record* record : {&pair, &byAddress, &byName}) {
    if (record->underWay > 0) --record->underWay;
  }
  if (outcome == LoginOutcome::kWrong) {
    CountFailure(&pair, limits_.failures, now);
    CountFailure(&byAddress, limits_.failures * limits_.addressFactor, now);
    CountFailure(&byName, INT_MAX, now);
  } else if (outcome == LoginOutcome::kRight) {
    pair.failures = 0;
  }
  ForgetStale(now);
}

// Forgets the records that can no longer matter, so that guessed names and
// addresses cannot pile up; at most once a second, as it walks every record.
void LoginLimiter::ForgetStale(TimePoint now) {
  if (now - lastSweep_ < std::chrono::seconds(1)) return;
  lastSweep_ = now;
  auto sweep = [&](auto* records) {
    for (auto it = records->begin(); it != records->end();) {
      const Record& record = it->second;
      bool stale = record.underWay == 0 && record.lockedUntil <= now &&
                   (record.failures == 0 || now - record.windowStart >= limits_.window);
      it = stale ? records->erase(it) : std::next(it);
    }
  };
  sweep(&pairs_);
  sweep(&addresses_);
  sweep(&names_);
}
