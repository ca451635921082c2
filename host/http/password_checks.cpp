// The threads of the password checks, and the line of checks that wait for one.
#include "http/password_checks.h"

#include <algorithm>

PasswordChecks::PasswordChecks(int threads, std::chrono::milliseconds wait) : wait_(wait) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Serve(); });
}

PasswordChecks::~PasswordChecks() { Stop(); }

void PasswordChecks::Submit(std::chrono::milliseconds delay, std::function<void()> check,
                            std::function<void()> late) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) {
      due_.emplace(Clock::now() + delay, Check{std::move(check), std::move(late)});
      changed_.notify_one();
      return;
    }
  }
  late();
}

void PasswordChecks::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopped_) return;
    if (due_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto first = due_.begin();
    Clock::time_point now = Clock::now();
    if (first->first > now) {
      // A copy: while this thread waits, another may take the check and free
      // its entry, and the wait reads the time again as it wakes.
      Clock::time_point due = first->first;
      changed_.wait_until(lock, due);
      continue;
    }
    bool late = now - first->first > wait_;
    Check check = std::move(first->second);
    due_.erase(first);
    // Another thread may take the next one meanwhile.
    if (!due_.empty()) changed_.notify_one();
    lock.unlock();
    (late ? check.late : check.check)();
    lock.lock();
  }
}

void PasswordChecks::Stop() {
  std::multimap<Clock::time_point, Check> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    left.swap(due_);
    changed_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
  for (auto& entry : left) entry.second.late();
}
