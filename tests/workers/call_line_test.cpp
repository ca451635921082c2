// The shared line: calls are taken in the order they came, a call whose worker
// went before it could take it first; once closed, the line gives back what it
// held and takes no more.
#include "workers/call_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PendingCall Named(const std::string& name) {
  PendingCall call;
  call.name = name;
  return call;
}

// The names of the calls taken, until the line is empty.
std::vector<std::string> TakeAll(CallLine* line) {
  std::vector<std::string> names;
  PendingCall call;
  while (line->Take(&call)) names.push_back(call.name);
  return names;
}

TEST(CallLineTest, InTheOrderTheyCameAndNoneAfterClosing) {
  CallLine line;
  ASSERT_TRUE(line.Place(Named("a"), nullptr));
  ASSERT_TRUE(line.Place(Named("b"), nullptr));
  ASSERT_TRUE(line.Place(Named("retried"), nullptr, true));
  EXPECT_EQ(TakeAll(&line), (std::vector<std::string>{"retried", "a", "b"}));

  ASSERT_TRUE(line.Place(Named("left"), nullptr));
  std::vector<PendingCall> left = line.Close();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "left");
  EXPECT_FALSE(line.Place(Named("late"), nullptr));
}

}  // namespace
