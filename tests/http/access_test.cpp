// The rights of anonymous clients, signed-in users and administrators, the
// refusals of malformed calls, and the CSRF check of the methods that change state.
#include "serve_process.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>

namespace {

constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kImage = "VEXO.Core.Theme.Image";
constexpr int kAllowed = 0;  // reached the module: anything but 401 and 403

class AccessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ServeProcess();
    for (const char* user : {"", "alice", "admin"}) sessions_[user] = new Session(*server_, user);
  }
  static void TearDownTestSuite() {
    for (auto& entry : sessions_) delete entry.second;
    sessions_.clear();
    delete server_;
    server_ = nullptr;
  }
  static ServeProcess* server_;
  static std::map<std::string, Session*> sessions_;
};
ServeProcess* AccessTest::server_ = nullptr;
std::map<std::string, Session*> AccessTest::sessions_;

// Reads are sent as GET, set and upload as POST with the session's token.
httplib::Result Send(Session* session, const std::string& api, const std::string& method,
                     const std::string& extra) {
  if (method == "get" || method == "list") return session->Get(ApiTarget(api, method, extra));
  return session->Post(ApiTarget(api, method, extra), {});
}

TEST_F(AccessTest, TheTableOfRights) {
  static const struct {
    const char* user;  // "" is not signed in
    const char* api;
    const char* method;
    const char* extra;
    int expected;
  } cases[] = {
      {"",      kLogin, "get",    "",                               kAllowed},
      {"",      kLogin, "set",    "&login_title=x",                 401},
      {"",      kImage, "get",    "&type=login_logo",               kAllowed},
      {"",      kImage, "get",    "&type=LOGIN_Background",         kAllowed},
      {"",      kImage, "get",    "&type=login_logo&index=0",       401},
      {"",      kImage, "get",    "&type=background",               401},
      {"",      kImage, "get",    "",                               401},
      {"",      kImage, "list",   "&type=login_logo",               401},
      {"",      kImage, "upload", "&type=login_logo",               401},
      // A name given twice counts with its last value, for the rules as for the module.
      {"",      kImage, "get",    "&type=login_logo&type=background", 401},
      {"",      kImage, "get",    "&type=background&type=login_logo", kAllowed},
      {"alice", kLogin, "get",    "",                               kAllowed},
      {"alice", kLogin, "set",    "&login_title=x",                 403},
      {"alice", kImage, "list",   "&type=login_logo",               kAllowed},
      {"alice", kImage, "list",   "&type=Login_Background",         kAllowed},
      {"alice", kImage, "get",    "&type=login_background&index=0", kAllowed},
      {"alice", kImage, "list",   "&type=background",               kAllowed},
      {"alice", kImage, "get",    "&type=background&index=0",       kAllowed},
      {"alice", kImage, "upload", "&type=background",               kAllowed},
      {"alice", kImage, "upload", "&type=login_logo",               403},
      {"alice", kImage, "upload", "&type=login_background",         403},
      {"alice", kImage, "list",   "&type=wallpaper",                403},
      {"alice", kImage, "list",   "",                               403},
      {"admin", kLogin, "set",    "&login_title=x",                 kAllowed},
      {"admin", kImage, "upload", "&type=login_logo",               kAllowed},
      {"admin", kImage, "upload", "&type=BACKGROUND",               kAllowed},
      {"admin", kImage, "list",   "&type=wallpaper",                403},
  };
  for (const auto& c : cases) {
    auto result = Send(sessions_[c.user], c.api, c.method, c.extra);
    ASSERT_TRUE(result) << c.user << " " << c.method << c.extra;
    if (c.expected == kAllowed) {
      EXPECT_NE(result->status, 401) << c.user << " " << c.method << c.extra << ": " << result->body;
      EXPECT_NE(result->status, 403) << c.user << " " << c.method << c.extra << ": " << result->body;
    } else {
      EXPECT_EQ(result->status, c.expected) << c.user << " " << c.method << c.extra;
      EXPECT_EQ(HostErrorCode(result->body), c.expected) << c.user << " " << c.method << c.extra;
    }
  }
}

TEST_F(AccessTest, MalformedAndUnknownCalls) {
  static const struct {
    const char* target;
    int expected;
  } cases[] = {
      {"/api", 400},
      {"/api?api=VEXO.Core.Theme.Login&version=1", 400},
      {"/api?api=VEXO.Core.Theme.Login&method=get", 400},
      {"/api?version=1&method=get", 400},
      {"/api?api=VEXO.Core.Theme.Login&version=one&method=get", 400},
      {"/api?api=VEXO.Core.Theme.Login&version=-1&method=get", 400},
      {"/api?api=VEXO.Core.Theme.Login&version=&method=get", 400},
      {"/api?api=VEXO.Core.Nothing&version=1&method=get", 404},
      {"/api?api=VEXO.Core.Theme.Login&version=2&method=get", 404},
      {"/api?api=VEXO.Core.Theme.Login&version=1&method=delete", 404},
      {"/api?api=vexo.core.theme.login&version=1&method=get", 404},
  };
  for (const auto& c : cases) {
    auto result = sessions_["alice"]->Get(c.target);
    ASSERT_TRUE(result) << c.target;
    EXPECT_EQ(result->status, c.expected) << c.target;
    EXPECT_EQ(HostErrorCode(result->body), c.expected) << c.target << ": " << result->body;
  }
}

TEST_F(AccessTest, ChangesNeedPostAndTheSessionsToken) {
  Session* admin = sessions_["admin"];
  const std::string target = ApiTarget(kLogin, "set");
  auto title = [&] {
    return ParseJson(admin->Get(ApiTarget(kLogin, "get"))->body)["data"]["login_title"].asString();
  };
  auto client = server_->Client();
  httplib::Params form{{"login_title", "refused"}};
  httplib::Headers cookieOnly{{"Cookie", admin->cookie()}};
  httplib::Headers wrongToken{{"Cookie", admin->cookie()}, {"X-CSRF-Token", std::string(64, 'a')}};
  httplib::Headers otherToken{{"Cookie", admin->cookie()},
                              {"X-CSRF-Token", sessions_["alice"]->csrfToken()}};
  for (const auto* headers : {&cookieOnly, &wrongToken, &otherToken}) {
    auto result = client->Post(target.c_str(), *headers, form);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
    EXPECT_EQ(HostErrorCode(result->body), 403);
  }
  httplib::Headers good{{"Cookie", admin->cookie()}, {"X-CSRF-Token", admin->csrfToken()}};
  auto viaGet = client->Get((target + "&login_title=refused").c_str(), good);
  ASSERT_TRUE(viaGet);
  EXPECT_EQ(viaGet->status, 403);
  EXPECT_NE(title(), "refused");

  auto applied = admin->Post(target, {{"login_title", "Welcome"}});
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->status, 200) << applied->body;
  EXPECT_EQ(applied->body, "{\"success\":true,\"data\":null}");
  EXPECT_EQ(title(), "Welcome");
}

}  // namespace
