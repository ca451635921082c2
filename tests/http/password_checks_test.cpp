// The password checks: at most so many at once, the rest waiting in line and
// given up after the wait, each held back by its delay, and none lost when the
// checks end.
#include "http/password_checks.h"

#include "eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Checks that hold their thread until Release, counting how many ran at once.
class HeldChecks {
 public:
  void Check() {
    int now = ++running_;
    int seen = most_.load();
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return free_; });
    --running_;
    ++checked;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    free_ = true;
    released_.notify_all();
  }
  int most() const { return most_; }
  std::atomic<int> checked{0};

 private:
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool free_ = false;
};

// How long a check may take to come about: generous, for a loaded machine.
constexpr std::chrono::seconds kWaitLimit(30);

TEST(PasswordChecksTest, RunsAtMostItsThreadsAtOnceAndGivesUpOnTheRest) {
  HeldChecks held;
  std::atomic<int> late{0};
  PasswordChecks checks(2, milliseconds(50));
  for (int i = 0; i < 6; ++i) {
    checks.Submit(milliseconds(0), [&] { held.Check(); }, [&] { ++late; });
  }
  // Two checks hold the threads past the wait of the four others.
  ASSERT_TRUE(Eventually([&] { return held.most() == 2; }, kWaitLimit));
  std::this_thread::sleep_for(milliseconds(200));
  held.Release();
  ASSERT_TRUE(Eventually([&] { return held.checked + late == 6; }, kWaitLimit));
  EXPECT_EQ(held.checked, 2);
  EXPECT_EQ(late, 4);
  EXPECT_EQ(held.most(), 2);

  // A check that comes when a thread is free is made.
  std::atomic<bool> made{false};
  checks.Submit(milliseconds(0), [&] { made = true; }, [] {});
  EXPECT_TRUE(Eventually([&] { return made.load(); }, kWaitLimit));
}

TEST(PasswordChecksTest, ACheckWaitsOutItsDelay) {
  PasswordChecks checks(1, milliseconds(5000));
  std::atomic<bool> first{false}, second{false};
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point delayedAt;
  checks.Submit(milliseconds(300), [&] {
    delayedAt = std::chrono::steady_clock::now();
    first = true;
  }, [] {});
  // A later check without a delay is not held up behind it.
  checks.Submit(milliseconds(0), [&] { second = true; }, [] {});
  ASSERT_TRUE(Eventually([&] { return second.load(); }, kWaitLimit));
  EXPECT_FALSE(first.load());
  ASSERT_TRUE(Eventually([&] { return first.load(); }, kWaitLimit));
  EXPECT_GE(delayedAt - start, milliseconds(300));
}

// Every idle thread waits for the same first check to fall due; the one that
// takes it must leave the others nothing of it to read.
TEST(PasswordChecksTest, ThreadsWaitingForOneCheckTakeItOnce) {
  PasswordChecks checks(3, milliseconds(5000));
  std::atomic<int> checked{0}, late{0};
  for (int round = 0; round < 20; ++round) {
    int before = checked;
    checks.Submit(milliseconds(5 + round % 3), [&] { ++checked; }, [&] { ++late; });
    ASSERT_TRUE(Eventually([&] { return checked.load() > before; }, kWaitLimit));
  }
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(checked, 20);
  EXPECT_EQ(late, 0);
}

TEST(PasswordChecksTest, StoppingGivesUpOnEveryCheckNotStarted) {
  std::atomic<int> checked{0}, late{0};
  PasswordChecks checks(1, milliseconds(5000));
  checks.Submit(milliseconds(60000), [&] { ++checked; }, [&] { ++late; });
  checks.Submit(milliseconds(60000), [&] { ++checked; }, [&] { ++late; });
  checks.Stop();
  EXPECT_EQ(late, 2);
  checks.Submit(milliseconds(0), [&] { ++checked; }, [&] { ++late; });
  EXPECT_EQ(late, 3) << "after Stop, at once";
  EXPECT_EQ(checked, 0);
}

}  // namespace
