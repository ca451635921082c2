// Slows and then refuses repeated failed sign-ins, by user name and by client
// address. Thread-safe; the counts live in memory.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

struct LockoutLimits {
  int failures = 5;                          // failures of a name within the window...
  std::chrono::seconds window{300};
  std::chrono::seconds lockout{300};         // ...refuse it this long
  int addressFactor = 4;                     // an address may fail this many times more
};

class LoginLimiter {
 public:
  explicit LoginLimiter(LockoutLimits limits) : limits_(limits) {}

  // Seconds until `name` or `address` may try again; 0 when they may now.
  long long RetryAfter(const std::string& name, const std::string& address);
  // Counts a failure; returns how long to hold the answer back, which grows with
  // the failures so far and stays well under a second.
  std::chrono::milliseconds Failed(const std::string& name, const std::string& address);
  // A good sign-in clears the name's failures (not the address's).
  void Succeeded(const std::string& name);

 private:
  struct Record {
    int failures = 0;
    std::chrono::steady_clock::time_point windowStart;
    std::chrono::steady_clock::time_point lockedUntil;
  };
  long long SecondsLocked(const std::string& key, std::chrono::steady_clock::time_point now);
  int Count(const std::string& key, int limit, std::chrono::steady_clock::time_point now);

  LockoutLimits limits_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};
