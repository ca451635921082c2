// The rules of the sign-in limiter, on a clock of the test's own.
#include "http/auth_limiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr LoginOutcome kRight = LoginOutcome::kRight;
constexpr LoginOutcome kWrong = LoginOutcome::kWrong;
constexpr LoginOutcome kNotChecked = LoginOutcome::kNotChecked;

// Three failures of a name from one address lock it out there for 100 s; six of
// an address over all names lock the address out.
LockoutLimits TestLimits() {
  LockoutLimits limits;
  limits.failures = 3;
  limits.window = std::chrono::seconds(60);
  limits.lockout = std::chrono::seconds(100);
  limits.addressFactor = 2;
  limits.delayStep = std::chrono::milliseconds(100);
  limits.longestDelay = std::chrono::milliseconds(300);
  return limits;
}

class LimiterClock {
 public:
  LoginLimiter::Clock clock() {
    return [this] { return now_; };
  }
  // Seconds from the start of the test; the start is well past the clock's zero.
  void Set(int second) {
    now_ = std::chrono::steady_clock::time_point() + std::chrono::hours(1) + std::chrono::seconds(second);
  }

 private:
  std::chrono::steady_clock::time_point now_;
};

// What Begin answers, as "429 after N" or "delay MS".
std::string Admitted(const LoginLimiter::Admission& admission) {
  if (admission.retryAfter > 0) return "429 after " + std::to_string(admission.retryAfter);
  return "delay " + std::to_string(admission.delay.count());
}

struct Attempt {
  int second;
  const char* name;
  const char* address;
  LoginOutcome outcome;  // how it ends, when admitted
  const char* answer;    // what Begin answers
};

TEST(LoginLimiterTest, AttemptsOneAfterAnother) {
  static const struct {
    const char* what;
    std::vector<Attempt> attempts;
  } cases[] = {
      {"failures of a name from one address slow it, then lock it out there for a while",
       {{0, "admin", "A", kWrong, "delay 0"},
        {1, "admin", "A", kWrong, "delay 100"},
        {2, "admin", "A", kWrong, "delay 200"},
        {3, "admin", "A", kRight, "429 after 99"},
        {101, "admin", "A", kRight, "429 after 1"},
        {102, "admin", "A", kRight, "delay 0"}}},
      {"the failures of others slow a name down and never lock it out",
       {{0, "admin", "A", kWrong, "delay 0"},
        {0, "admin", "A", kWrong, "delay 100"},
        {0, "admin", "A", kWrong, "delay 200"},
        {1, "admin", "B", kRight, "delay 100"},
        {2, "admin", "C", kWrong, "delay 100"},
        {3, "admin", "D", kWrong, "delay 200"},
        {4, "admin", "E", kWrong, "delay 300"},
        {5, "admin", "F", kWrong, "delay 300"},
        {6, "admin", "B", kRight, "delay 300"},
        {7, "carol", "A", kRight, "delay 0"},
        {8, "admin", "A", kRight, "429 after 92"}}},
      {"an address that fails over many names is locked out for every name",
       {{0, "n1", "A", kWrong, "delay 0"},
        {0, "n2", "A", kWrong, "delay 0"},
        {0, "n3", "A", kWrong, "delay 0"},
        {0, "n4", "A", kWrong, "delay 0"},
        {0, "n5", "A", kWrong, "delay 0"},
        {0, "n6", "A", kWrong, "delay 0"},
        {1, "admin", "A", kRight, "429 after 99"},
        {1, "admin", "B", kRight, "delay 0"}}},
      {"failures are forgotten once their window is over",
       {{0, "admin", "A", kWrong, "delay 0"},
        {1, "admin", "A", kWrong, "delay 100"},
        {60, "admin", "A", kWrong, "delay 0"},
        {61, "admin", "A", kWrong, "delay 100"},
        {62, "admin", "A", kRight, "delay 200"}}},
      {"a right password clears the name's failures from that address only",
       {{0, "admin", "A", kWrong, "delay 0"},
        {0, "admin", "A", kWrong, "delay 100"},
        {0, "admin", "B", kWrong, "delay 0"},
        {1, "admin", "A", kRight, "delay 200"},
        {2, "admin", "A", kWrong, "delay 100"},
        {2, "admin", "A", kWrong, "delay 200"},
        {3, "admin", "A", kRight, "delay 300"},
        {4, "admin", "B", kWrong, "delay 300"},
        {5, "admin", "B", kWrong, "delay 300"},
        {6, "admin", "B", kRight, "429 after 99"}}},
      {"the address's failures stay after a right password",
       {{0, "n1", "A", kWrong, "delay 0"},
        {0, "n2", "A", kWrong, "delay 0"},
        {0, "n3", "A", kWrong, "delay 0"},
        {0, "n4", "A", kWrong, "delay 0"},
        {0, "n5", "A", kWrong, "delay 0"},
        {1, "carol", "A", kRight, "delay 0"},
        {2, "n6", "A", kWrong, "delay 0"},
        {3, "carol", "A", kRight, "429 after 99"}}},
      {"an attempt that was never checked counts for nothing",
       {{0, "admin", "A", kNotChecked, "delay 0"},
        {0, "admin", "A", kNotChecked, "delay 0"},
        {0, "admin", "A", kNotChecked, "delay 0"},
        {0, "admin", "A", kNotChecked, "delay 0"},
        {0, "admin", "A", kRight, "delay 0"}}},
  };
  for (const auto& c : cases) {
    LimiterClock clock;
    LoginLimiter limiter(TestLimits(), clock.clock());
    for (size_t i = 0; i < c.attempts.size(); ++i) {
      const Attempt& attempt = c.attempts[i];
      clock.Set(attempt.second);
      LoginLimiter::Admission admission = limiter.Begin(attempt.name, attempt.address);
      EXPECT_EQ(Admitted(admission), attempt.answer) << c.what << ", attempt " << i + 1;
      if (admission.retryAfter == 0) limiter.Finish(attempt.name, attempt.address, attempt.outcome);
    }
  }
}

// Attempts made side by side count from the moment they are admitted: a burst
// cannot pass a limit before the first of its checks has ended.
TEST(LoginLimiterTest, AttemptsUnderWayCountAgainstTheLimits) {
  LimiterClock clock;
  clock.Set(0);
  LoginLimiter limiter(TestLimits(), clock.clock());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Admitted(limiter.Begin("admin", "A")), "delay 0") << i;
  EXPECT_EQ(Admitted(limiter.Begin("admin", "A")), "429 after 1");
  // One that could not be checked leaves its place to the next.
  limiter.Finish("admin", "A", kNotChecked);
  EXPECT_EQ(Admitted(limiter.Begin("admin", "A")), "delay 0");
  for (int i = 0; i < 3; ++i) limiter.Finish("admin", "A", kWrong);
  EXPECT_EQ(Admitted(limiter.Begin("admin", "A")), "429 after 100");

  // The address: three more under way over other names reach its six.
  for (const char* name : {"n1", "n2", "n3"}) {
    EXPECT_EQ(Admitted(limiter.Begin(name, "A")), "delay 0") << name;
  }
  EXPECT_EQ(Admitted(limiter.Begin("n4", "A")), "429 after 1");
  EXPECT_EQ(Admitted(limiter.Begin("n4", "B")), "delay 0");
}

}  // namespace
