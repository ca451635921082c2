// The sessions of `serve` on a clock of the test's own: idle and absolute
// expiry, sign-out, and the tokens.
#include "http/session_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using std::chrono::seconds;

class SessionStoreTest : public ::testing::Test {
 protected:
  // Sessions idle for 10 s, or 30 s old, are gone.
  SessionStoreTest() : store(seconds(10), seconds(30), [this] { return now; }) {}

  // Seconds from the start of the test.
  void At(int second) {
    now = std::chrono::steady_clock::time_point() + std::chrono::hours(1) + seconds(second);
  }
  bool Live(const std::string& id) {
    Session session;
    return store.Find(id, &session);
  }

  std::chrono::steady_clock::time_point now;
  SessionStore store;
};

// Each case: when the session is looked up (seconds after its creation) and
// whether it is still there.
TEST_F(SessionStoreTest, IdleAndAbsoluteExpiry) {
  static const struct {
    const char* what;
    std::vector<std::pair<int, bool>> lookups;
  } cases[] = {
      {"unused, it lasts the idle limit", {{9, true}}},
      {"unused too long, it is gone", {{10, false}}},
      {"each use starts the idle limit again", {{9, true}, {18, true}, {27, true}}},
      {"gone once it is a life old, however used", {{9, true}, {18, true}, {27, true}, {30, false}}},
      {"and gone for good", {{10, false}, {11, false}}},
  };
  for (const auto& c : cases) {
    At(0);
    Session made = store.Create("alice");
    for (const auto& lookup : c.lookups) {
      At(lookup.first);
      EXPECT_EQ(Live(made.id), lookup.second) << c.what << ", at " << lookup.first << " s";
    }
  }
}

TEST_F(SessionStoreTest, FindsTheUserAndTheTokenUntilRemoved) {
  At(0);
  Session made = store.Create("alice");
  Session other = store.Create("alice");
  Session found;
  ASSERT_TRUE(store.Find(made.id, &found));
  EXPECT_EQ(found.user, "alice");
  EXPECT_EQ(found.csrfToken, made.csrfToken);
  EXPECT_FALSE(store.Find(made.csrfToken, &found)) << "a token is no session id";
  store.Remove(made.id);
  EXPECT_FALSE(Live(made.id));
  EXPECT_TRUE(Live(other.id)) << "removing one session leaves the others";
  EXPECT_FALSE(Live("")) << "no session has an empty id";
}

TEST(RandomTokenTest, TokensAre64HexDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string token = RandomToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 100u);
  const std::string token = RandomToken();
  EXPECT_TRUE(SameToken(token, token));
  EXPECT_FALSE(SameToken(token, RandomToken()));
  EXPECT_FALSE(SameToken(token, token.substr(1)));
  EXPECT_FALSE(SameToken("", "")) << "an empty token proves nothing";
}

}  // namespace
