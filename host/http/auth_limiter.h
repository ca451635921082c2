// Slows and then refuses repeated failed sign-ins. Failures are counted for each
// user name from each client address, for each address over all names, and for
// each name over all addresses. The first two refuse (429) the address that
// makes them; the last only slows the name down, so that failures from other
// addresses never lock a user out. Thread-safe; the counts live in memory.
#pragma once

#include "base/clock.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

struct LockoutLimits {
  int failures = 5;                          // failures of a name from one address within the window...
  std::chrono::seconds window{300};
  std::chrono::seconds lockout{300};         // ...refuse that name from that address this long
  int addressFactor = 4;                     // an address may fail this many times more over all names
  std::chrono::milliseconds delayStep{150};  // each failure holds the next attempts back this much more
  std::chrono::milliseconds longestDelay{2000};  // for a name failing from many addresses
};

// How an admitted attempt ended.
enum class LoginOutcome {
  kRight,       // the password matched
  kWrong,       // it did not, or a field was empty
  kNotChecked,  // it was never checked (no room to check it in time)
};

class LoginLimiter {
 public:
  using Clock = SteadyClock;

  // `clock` tells the time; tests give one of their own.
  explicit LoginLimiter(LockoutLimits limits, Clock clock = std::chrono::steady_clock::now)
      : limits_(limits), clock_(std::move(clock)) {}

  struct Admission {
    long long retryAfter = 0;            // > 0: refused; seconds until it is worth trying again
    std::chrono::milliseconds delay{0};  // admitted: wait this long before checking the password
  };

  // Decides on an attempt to sign in as `name` from `address` before its password
  // is checked. An admitted attempt counts against the limits at once, as if it
  // had failed, until Finish says how it ended: so attempts made side by side
  // cannot pass the limits together. Refused while the name is locked out for the
  // address, or the address is; or while the attempts under way would reach
  // either limit. The delay grows with the failures of the name from the address
  // (at most four steps), and with the failures of the name from everywhere once
  // those reach `failures` (at most `longestDelay`).
  Admission Begin(const std::string& name, const std::string& address);

  // Ends an attempt that Begin admitted; call it exactly once for each. A wrong
  // one counts as a failure of the name from the address, of the address and of
  // the name; reaching `failures` locks the name out for the address, reaching
  // `failures * addressFactor` locks the address out. A right one clears the
  // failures of the name from the address (not those of the address, nor those
  // of the name from elsewhere).
  void Finish(const std::string& name, const std::string& address, LoginOutcome outcome);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Record {
    int failures = 0;  // within the window that began at windowStart
    int underWay = 0;  // admitted and not yet finished
    TimePoint windowStart;
    TimePoint lockedUntil;
  };
  template <typename Key>
  using Records = std::map<Key, Record>;

  // Drops the record's failures once its window is over.
  void Expire(Record* record, TimePoint now) const;
  static long long SecondsLocked(const Record& record, TimePoint now);
  void CountFailure(Record* record, int limit, TimePoint now) const;
  // The record of `key`, brought up to date, or null when there is none.
  template <typename Key>
  Record* Existing(Records<Key>* records, const Key& key, TimePoint now);
  void ForgetStale(TimePoint now);

  LockoutLimits limits_;
  Clock clock_;
  std::mutex mutex_;
  Records<std::pair<std::string, std::string>> pairs_;  // (name, address)
  Records<std::string> addresses_;
  Records<std::string> names_;
  TimePoint lastSweep_;
};
