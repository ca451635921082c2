// The rights of anonymous clients, signed-in users and administrators, the
// refusals of malformed calls, and the CSRF check of the methods that change state.
#include "access_table.h"
#include "serve_process.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <map>

namespace {

// Sends API calls to one server process shared by the whole suite and checks the status and body
// each caller gets. The fixture opens its three sessions once, and the tests pick them by user
// name. SendFields turns a row of the rights table into an HTTP request. The CSRF test uses a bare
// client for the calls to be refused, so that it controls the headers itself, and leaves a changed
// title on the shared server.
constexpr const char* kLogin = "VEXO.Core.Theme.Login";

class AccessTest : public SharedServerTest<AccessTest> {
 protected:
  static void SetUpTestSuite() {
    StartServer();
    for (const char* user : {"", "alice", "admin"}) sessions_[user] = new Session(*server_, user);
  }
  // Hides the base class's version, so it has to call that one itself, after the sessions made
  // from the server are gone.
  static void TearDownTestSuite() {
    for (auto& entry : sessions_) delete entry.second;
    sessions_.clear();
    SharedServerTest::TearDownTestSuite();
  }
  static std::map<std::string, Session*> sessions_;
};
std::map<std::string, Session*> AccessTest::sessions_;

httplib::Result SendFields(Session* session, const AccessCall& call) {
  std::string target = ApiTarget(call.api, call.method);
  // One file among the fields makes the whole call multipart, whatever its method.
  if (std::any_of(call.fields.begin(), call.fields.end(),
                  [](const AccessField& field) { return field.file; })) {
    httplib::MultipartFormDataItems items;
    for (const auto& field : call.fields) {
      if (field.file) {
        // For a file, the field's value is the file name; the content is fixed.
        items.push_back({field.name, "some bytes", field.value, "application/octet-stream"});
      } else {
        items.push_back({field.name, field.value, "", ""});
      }
    }
    return session->PostMultipart(target, items);
  }
  if (call.method == "get" || call.method == "list") {
    // Values enter the query unescaped, so a get or list row may only use characters that need no
    // escaping there.
    for (const auto& field : call.fields) target += "&" + field.name + "=" + field.value;
    return session->Get(target);
  }
  httplib::Params form;
  for (const auto& field : call.fields) form.emplace(field.name, field.value);
  return session->Post(target, form);
}

TEST_F(AccessTest, TheTableOfRights) {
  CheckAccessTable([](const AccessCall& call) {
    // The row's user must be a key filled in by SetUpTestSuite: operator[] would insert a null
    // session for any other name.
    httplib::Result result = SendFields(sessions_[call.user], call);
    // Status 0 is no HTTP status, so a failed connection cannot pass for a refusal.
    if (!result) return AccessAnswer{0, "no answer: " + httplib::to_string(result.error())};
    return AccessAnswer{result->status, result->body};
  });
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
  // A missing parameter or a version that is no plain number gives 400; a well-formed call that
  // matches nothing, if only by letter case, gives 404.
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
  // As long as a real token, so the length alone does not give it away.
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
  // Cookie and token are both right here, so the refusal can only come from the method.
  auto viaGet = client->Get((target + "&login_title=refused").c_str(), good);
  ASSERT_TRUE(viaGet);
  EXPECT_EQ(viaGet->status, 403);
  // Read back after all four refusals, this shows that none of them changed the title before
  // answering 403.
  EXPECT_NE(title(), "refused");

  auto applied = admin->Post(target, {{"login_title", "Welcome"}});
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->status, 200) << applied->body;
  EXPECT_EQ(applied->body, "{\"success\":true,\"data\":null}");
  EXPECT_EQ(title(), "Welcome");
}

}  // namespace
