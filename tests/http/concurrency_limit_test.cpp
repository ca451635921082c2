// The bound on jobs run at once: places taken and given back, and waits that
// end with a place or with nothing.
#include "http/concurrency_limit.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ConcurrencyLimitTest, HoldsAtMostItsPlacesAndTheRestWaitInVain) {
  ConcurrencyLimit limit(2);
  const std::chrono::milliseconds none(0);
  {
    ConcurrencyLimit::Place first(&limit, none);
    ConcurrencyLimit::Place second(&limit, none);
    ConcurrencyLimit::Place third(&limit, std::chrono::milliseconds(20));
    EXPECT_TRUE(first.taken());
    EXPECT_TRUE(second.taken());
    EXPECT_FALSE(third.taken());
  }
  // Places are given back when their holders end, and not by those that got none.
  ConcurrencyLimit::Place first(&limit, none);
  ConcurrencyLimit::Place second(&limit, none);
  ConcurrencyLimit::Place third(&limit, none);
  EXPECT_TRUE(first.taken());
  EXPECT_TRUE(second.taken());
  EXPECT_FALSE(third.taken());
}

TEST(ConcurrencyLimitTest, AWaiterGetsThePlaceThatIsLeft) {
  ConcurrencyLimit limit(1);
  ASSERT_TRUE(limit.Enter(std::chrono::milliseconds(0)));
  std::thread leaver([&] { limit.Leave(); });
  // Generous: only a lost wake-up would make this wait out.
  EXPECT_TRUE(limit.Enter(std::chrono::seconds(30)));
  leaver.join();
  EXPECT_FALSE(limit.Enter(std::chrono::milliseconds(0)));
}

}  // namespace
