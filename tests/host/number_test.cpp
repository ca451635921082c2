// The one rule by which the host reads numbers from outside: digits only, the
// whole text, within bounds.
#include "base/number.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(NumberTest, DigitsOnlyTheWholeTextWithinBounds) {
  // The bounds are 0 and 4096, both included, so 4096 is read and 4097 is not. Leading zeros are
  // allowed, but signs, spaces, exponents and digits of other scripts are not.
  static const struct {
    const char* text;
    bool read;
    long long value;
  } cases[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"0000000001", true, 1},
      {"4096", true, 4096},
      {"4097", false, 0},
      {"", false, 0},
      {"5x", false, 0},
      {"x5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"+5", false, 0},
      {"-5", false, 0},
      {"-0", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {"1.0", false, 0},
      {"\xd9\xa1", false, 0},  // ARABIC-INDIC DIGIT ONE
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // -1 lies outside the bounds, so it shows whether a refused text left the variable untouched.
    long long value = -1;
    EXPECT_EQ(ReadNumber(c.text, 0ll, 4096ll, &value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.read ? c.value : -1) << '"' << c.text << "\" is left as it was";
  }
}

// One above the largest value of the type must be refused, not wrapped: 18446744073709551616 would
// otherwise become 0 and pass the lower bound.
TEST(NumberTest, TheTypesRangeIsABound) {
  int small = 0;
  EXPECT_TRUE(ReadNumber("2147483647", 0, INT_MAX, &small));
  EXPECT_EQ(small, INT_MAX);
  EXPECT_FALSE(ReadNumber("2147483648", 0, INT_MAX, &small));
  unsigned long long large = 0;
  EXPECT_TRUE(ReadNumber("18446744073709551615", 0ull, ULLONG_MAX, &large));
  EXPECT_EQ(large, ULLONG_MAX);
  EXPECT_FALSE(ReadNumber("18446744073709551616", 0ull, ULLONG_MAX, &large));
  EXPECT_FALSE(ReadNumber("0", 1, 9, &small)) << "below the least";
}

}  // namespace
