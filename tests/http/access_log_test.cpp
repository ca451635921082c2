// What the access log shows of a request's target: the path as sent and the
// names of the query's fields, never their values.
#include "http/access_log.h"

#include <gtest/gtest.h>

namespace {

TEST(AccessLogTest, TargetsWithoutValues) {
  static const struct {
    const char* target;
    const char* logged;
  } cases[] = {
      {"/", "/"},
      {"/theme/", "/theme/"},
      {"/api?api=VEXO.Core.Theme.Login&version=1&method=get", "/api?api&version&method"},
      {"/api?password=secret", "/api?password"},
      {"/api?flag&=nameless&&x=a=b", "/api?flag&x"},
      {"/api?", "/api"},
      {"/a%20b?n%0Ae=v%0A", "/a%20b?n%0Ae"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoggedTarget(c.target), c.logged) << c.target;
}

}  // namespace
