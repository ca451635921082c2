// The CGI front end on its own, run as a web server runs it: how fields are
// read from the query and the body.
#include "cgi_program.h"
#include "parse_json.h"
#include "run_program.h"
#include "temp_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kToken = "cgi-test";

CgiRequest Get(const std::string& query) {
  CgiRequest request;
  request.query = query;
  return request;
}

// A POST of `body` as `type`, with the proof of a change.
CgiRequest Post(const std::string& query, const std::string& type, const std::string& body,
                const std::string& user) {
  CgiRequest request;
  request.method = "POST";
  request.query = query;
  request.contentType = type;
  request.body = body;
  request.user = user;
  request.csrfToken = kToken;
  return request;
}

class CgiFrontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempState();
    const char* program = std::getenv("VEXO_WEBAPI");
    ASSERT_NE(program, nullptr) << "VEXO_WEBAPI is not set";
    std::vector<std::vector<std::string>> steps = {
        {"init"},
        {"user", "add", "alice", "--password-stdin"},
        {"user", "add", "admin", "--admin", "--password-stdin"},
    };
    for (auto& step : steps) {
      step.insert(step.begin(), program);
      step.insert(step.end(), {"--state", State()});
      ProgramResult run = RunProgram(step, "a password\n");
      ASSERT_EQ(run.status, 0) << step[1] << ": " << run.err;
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string State() { return folder_->path() + "/state"; }
  static std::string LoginTitle() {
    CgiAnswer got = RunCgi(State(), Get(CgiQuery(kLogin, "get")));
    return ParseJson(got.body)["data"]["login_title"].asString();
  }

  static TempState* folder_;
};
TempState* CgiFrontTest::folder_ = nullptr;

TEST_F(CgiFrontTest, AValueKeepsAllAfterItsFirstEqualsSign) {
  static const struct {
    const char* query;  // after api, version and method
    const char* body;   // urlencoded
    const char* title;
  } cases[] = {
      {"&login_title=a=b", "", "a=b"},
      {"", "login_title=c==d", "c==d"},
      {"", "login_title=%3Dx=y", "=x=y"},
  };
  for (const auto& c : cases) {
    CgiAnswer set = RunCgi(State(), Post(CgiQuery(kLogin, "set", c.query),
                                         "application/x-www-form-urlencoded", c.body, "admin"));
    ASSERT_EQ(set.status, 200) << c.query << c.body << ": " << set.body;
    EXPECT_EQ(set.body, "{\"success\":true,\"data\":null}") << c.query << c.body;
    EXPECT_EQ(LoginTitle(), c.title) << c.query << c.body;
  }
}

// A body without fields answers as a request without a body, whatever its type.
TEST_F(CgiFrontTest, AnEmptyBodyHasNoFields) {
  for (const char* type : {"multipart/form-data; boundary=x", "application/x-www-form-urlencoded",
                           "text/plain"}) {
    CgiAnswer got = RunCgi(State(), Post(CgiQuery(kLogin, "get"), type, "", ""));
    EXPECT_EQ(got.status, 200) << type << ": " << got.body;
    EXPECT_TRUE(ParseJson(got.body)["success"].asBool()) << type << ": " << got.body;
  }
}

}  // namespace
