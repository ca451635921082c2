// Signing in and out of `serve`, sessions and the lockout of repeated failures.
#include "eventually.h"
#include "serve_process.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

class AuthTest : public SharedServerTest<AuthTest> {
 protected:
  // Few password checks at once, so that a burst of sign-ins waits in line.
  static void SetUpTestSuite() {
    StartServer({"--lockout-failures", "3", "--sign-in-checks", "4"});
  }
};

httplib::Result Login(httplib::Client* client, const std::string& user, const std::string& password) {
  return client->Post("/auth/login", httplib::Params{{"username", user}, {"password", password}});
}

// A client whose connections come from `address`, another loopback address
// than the other tests' 127.0.0.1, so that their failures count apart.
std::unique_ptr<httplib::Client> ClientFrom(const ServeProcess& server, const std::string& address) {
  auto client = server.Client();
  client->set_interface(address);
  return client;
}

TEST_F(AuthTest, SignInGivesASessionThatShowsTheUser) {
  auto client = server_->Client();
  auto result = Login(client.get(), "admin", kPassword);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  std::string cookie = result->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("Path=/"), std::string::npos) << cookie;
  Json::Value login = ParseJson(result->body);
  EXPECT_EQ(login["data"]["username"].asString(), "admin");
  EXPECT_TRUE(login["data"]["is_admin"].asBool());
  EXPECT_EQ(login["data"]["csrf_token"].asString().size(), 64u);

  Session alice(*server_, "alice");
  auto session = alice.Get("/auth/session");
  ASSERT_TRUE(session);
  ASSERT_EQ(session->status, 200);
  Json::Value data = ParseJson(session->body)["data"];
  EXPECT_EQ(data["username"].asString(), "alice");
  EXPECT_FALSE(data["is_admin"].asBool());
  EXPECT_EQ(data["csrf_token"].asString(), alice.csrfToken());
  EXPECT_TRUE(data["signed_in"].asBool());
  EXPECT_NE(alice.csrfToken(), login["data"]["csrf_token"].asString());
}

TEST_F(AuthTest, EverySignInMakesANewSessionAndLogoutEndsIt) {
  Session first(*server_, "alice");
  Session second(*server_, "alice");
  EXPECT_NE(first.cookie(), second.cookie());
  EXPECT_EQ(first.Get("/auth/session")->status, 200);
  auto out = first.Post("/auth/logout", {});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 200);
  EXPECT_EQ(second.Get("/auth/session")->status, 200);
  // Nobody signed in is answered, not refused, and names no one.
  Session nobody(*server_, "");
  for (Session* session : {&first, &nobody}) {
    auto answer = session->Get("/auth/session");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    Json::Value body = ParseJson(answer->body);
    EXPECT_TRUE(body["success"].asBool()) << answer->body;
    EXPECT_EQ(body["data"], ParseJson(R"({"signed_in":false})")) << answer->body;
  }
}

TEST_F(AuthTest, WrongCredentialsAre401) {
  static const struct {
    const char* user;
    const char* password;
  } cases[] = {
      {"alice", "wrong"}, {"alice", ""}, {"", kPassword}, {"nobody", kPassword}, {"ALICE", kPassword},
  };
  auto client = server_->Client();
  for (const auto& c : cases) {
    auto result = Login(client.get(), c.user, c.password);
    ASSERT_TRUE(result) << c.user;
    EXPECT_EQ(result->status, 401) << c.user << "/" << c.password;
    EXPECT_EQ(HostErrorCode(result->body), 401) << result->body;
    EXPECT_FALSE(result->has_header("Set-Cookie")) << c.user;
  }
  // Those were spread over several names: alice is not locked out.
  EXPECT_EQ(Login(client.get(), "alice", kPassword)->status, 200);
}

TEST_F(AuthTest, RepeatedFailuresLockTheNameOut) {
  auto client = server_->Client();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Login(client.get(), "carol", "wrong")->status, 401) << i;
  auto locked = Login(client.get(), "carol", kPassword);
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->status, 429);
  EXPECT_EQ(HostErrorCode(locked->body), 429);
  EXPECT_GT(std::stoi(locked->get_header_value("Retry-After")), 0);
  // Other names from the same address still sign in.
  EXPECT_EQ(Login(client.get(), "admin", kPassword)->status, 200);
}

TEST_F(AuthTest, FailuresFromAnotherAddressDoNotLockTheNameOut) {
  auto elsewhere = ClientFrom(*server_, "127.0.0.2");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Login(elsewhere.get(), "admin", "wrong")->status, 401) << i;
  EXPECT_EQ(Login(elsewhere.get(), "admin", kPassword)->status, 429);
  auto here = server_->Client();
  auto result = Login(here.get(), "admin", kPassword);
  ASSERT_TRUE(result) << httplib::to_string(result.error()) << "\n" << server_->Log();
  EXPECT_EQ(result->status, 200) << result->body;
}

TEST_F(AuthTest, ABurstOfSignInsIsCountedBeforeItsChecks) {
  // 40 side by side from one address, each for another name: the address's
  // limit of 4 x 3 failures lets 12 be checked, whatever the order.
  constexpr int kBurst = 40;
  std::vector<int> statuses(kBurst);
  std::vector<std::thread> threads;
  for (int i = 0; i < kBurst; ++i) {
    threads.emplace_back([&, i] {
      auto client = ClientFrom(*server_, "127.0.0.3");
      auto result = Login(client.get(), "guess" + std::to_string(i), "wrong");
      statuses[i] = result ? result->status : -1;
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::map<int, int> counts;
  for (int status : statuses) ++counts[status];
  EXPECT_EQ(counts, (std::map<int, int>{{401, 12}, {429, kBurst - 12}}));
}

TEST_F(AuthTest, TheAccessLogNamesTheUserButNoValues) {
  Session alice(*server_, "alice");
  auto listed = alice.Get(ApiTarget("VEXO.Core.Theme.Image", "list", "&type=login_logo&note=QueryValue"));
  ASSERT_TRUE(listed);
  // Anyone may ask for the installed logo; there is none, and the module logs that.
  auto missing = server_->Client()->Get(ApiTarget("VEXO.Core.Theme.Image", "get", "&type=login_logo").c_str());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // A line is written once its answer has gone out.
  const std::string last = " - \"GET /api?api&version&method&type\" 404 ";
  std::string log;
  Eventually([&] {
    log = server_->Log();
    return log.find(last) != std::string::npos;
  }, std::chrono::milliseconds(2000));
  EXPECT_NE(log.find(last), std::string::npos) << log;
  EXPECT_NE(log.find(" alice \"GET /api?api&version&method&type&note\" 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("\"POST /auth/login\" 200"), std::string::npos) << log;
  EXPECT_NE(log.find("File not exists"), std::string::npos) << "the module's syslog line:\n" << log;
  for (const std::string& secret : {std::string(kPassword), std::string("QueryValue"), alice.cookie()}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log:\n" << log;
  }
}

}  // namespace
