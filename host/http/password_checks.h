// The password checks of sign-ins, at most a given number at once, each on a
// thread of its own: an argon2id check takes a CPU and 64 MiB for its moment,
// and no HTTP thread may wait for one. A check waits out its delay first, then
// in line for a free thread, for a bounded time. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class PasswordChecks {
 public:
  // `threads` (at least 1) checks at once; a check that finds no free thread
  // within `wait` is not made.
  PasswordChecks(int threads, std::chrono::milliseconds wait);
  ~PasswordChecks();
  PasswordChecks(const PasswordChecks&) = delete;
  PasswordChecks& operator=(const PasswordChecks&) = delete;

  // Runs `check` on one of the threads once `delay` has passed and a thread is
  // free. When none was free within `wait` after the delay, runs `late`
  // instead, on the first thread that is free. The checks that are due take
  // their turns in the order of their due times. Either runs exactly once.
  void Submit(std::chrono::milliseconds delay, std::function<void()> check,
              std::function<void()> late);

  // Ends the threads once the checks under way are done; every check not
  // started yet runs `late`, on the caller's thread. Checks submitted after
  // this run `late` at once.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Check {
    std::function<void()> check;
    std::function<void()> late;
  };
  void Serve();

  std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, Check> due_;  // by the time each may start
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};
