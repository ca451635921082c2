// How `serve` reads the fields of a request: values as sent in the query and
// in urlencoded bodies, and requests that announce no body at all.
#include "raw_value_cases.h"
#include "serve_process.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

constexpr const char* kLogin = "VEXO.Core.Theme.Login";

class RequestFieldsTest : public SharedServerTest<RequestFieldsTest> {
 protected:
  static void SetUpTestSuite() { StartServer(); }
  static std::string Title() {
    auto got = server_->Client()->Get(ApiTarget(kLogin, "get").c_str());
    return got ? ParseJson(got->body)["data"]["login_title"].asString() : "<no answer>";
  }
};

TEST_F(RequestFieldsTest, AValueKeepsAllAfterItsFirstEqualsSign) {
  Session admin(*server_, "admin");
  for (const auto& c : kRawValueCases) {
    auto set = admin.PostBody(ApiTarget(kLogin, "set", c.query), c.body,
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(set) << c.query << c.body;
    EXPECT_EQ(set->body, "{\"success\":true,\"data\":null}") << c.query << c.body;
    EXPECT_EQ(Title(), c.title) << c.query << c.body;
  }
}

// A request with neither Content-Length nor Transfer-Encoding has no body: it
// is answered at once, as one with an empty body would be.
TEST_F(RequestFieldsTest, ARequestWithoutALengthHasNoBody) {
  static const struct {
    const char* head;
    const char* answer;  // in the body
  } cases[] = {
      {"POST /auth/logout HTTP/1.1\r\n", "{\"success\":true,\"data\":null}"},
      {"POST /api?api=VEXO.Core.Theme.Login&version=1&method=get HTTP/1.1\r\n",
       "\"login_style\":\"light\""},
      {"POST /api?api=VEXO.Core.Theme.Login&version=1&method=get HTTP/1.1\r\n"
       "Content-Type: multipart/form-data; boundary=B\r\n",
       "\"login_style\":\"light\""},
  };
  for (const auto& c : cases) {
    std::string answer =
        server_->Raw(std::string(c.head) + "Host: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 200"), 0) << c.head << answer;
    EXPECT_NE(answer.find(c.answer), std::string::npos) << c.head << answer;
  }
}

}  // namespace
