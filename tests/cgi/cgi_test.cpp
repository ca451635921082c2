// The module behind a real web server: lighttpd authenticates the user with HTTP
// Basic and runs `vexo-webapi cgi` for every request to /api, the way an
// administrator would deploy it. A get, a set and an upload go through it, and
// the state's settings file shows what they changed.
#include "lighttpd_server.h"
#include "module_fixture.h"
#include "parse_json.h"
#include "qlibc.h"
#include "run_program.h"
#include "temp_state.h"

#include <httplib.h>
#include <json/json.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* kAdminPassword = "cgi admin password";
constexpr const char* kViewerPassword = "cgi viewer password";

std::string Program() {
  const char* path = std::getenv("VEXO_WEBAPI");
  return path != nullptr ? path : "";
}

// The result must be tested before it is dereferenced, as it holds no response when the connection
// failed. The body is cut to 400 bytes to keep a failure message readable.
std::string Describe(const httplib::Result& result) {
  if (!result) return "no answer: " + httplib::to_string(result.error());
  return "status " + std::to_string(result->status) + ": " + result->body.substr(0, 400);
}

class CgiTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test has its own state and server, and settings changed by one
  // are not seen by another.
  void SetUp() override {
    ASSERT_FALSE(Program().empty()) << "VEXO_WEBAPI is not set";
    state = folder.path() + "/state";
    Run({"init", "--state", state});
    Run({"user", "add", "tester", "--admin", "--password-stdin", "--state", state}, kAdminPassword);
    Run({"user", "add", "viewer", "--password-stdin", "--state", state}, kViewerPassword);
    // There are two lists of users: the program's own, filled by the runs above, and this
    // name:password file for the server. The names must be the same in both, so that a login
    // checked by the server meets the rights held in the state.
    folder.Write("users.plain", std::string("tester:") + kAdminPassword + "\nviewer:" + kViewerPassword + "\n");
    // A wrapper script, because the program needs the arguments "cgi --state". With exec the
    // program takes the place of the shell and keeps its standard input and output. The paths
    // stand in single quotes, so spaces in them do no harm, but they must not contain a single
    // quote.
    folder.Write("vexo-cgi", "#!/bin/sh\nexec '" + Program() + "' cgi --state '" + state + "'\n");
    ASSERT_EQ(::chmod((folder.path() + "/vexo-cgi").c_str(), 0755), 0);

    // Comes last because the server is given the script and the user file written above. Start
    // returns an empty text on success and otherwise the reason for the failure.
    server.reset(new LighttpdServer(folder.path(), folder.path() + "/vexo-cgi", folder.path() + "/users.plain"));
    std::string why = server->Start();
    ASSERT_TRUE(why.empty()) << why;
  }

  void Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {Program()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult result = RunProgram(argv, input);
    ASSERT_EQ(result.status, 0) << args[0] << ": " << result.err;
  }

  httplib::Client Client(const char* user, const char* password) const {
    httplib::Client client("127.0.0.1", server->port());
    client.set_basic_auth(user, password);
    client.set_read_timeout(30, 0);
    // Changes need the header that no other site's page can add (there is no
    // session behind CGI, so any value does).
    client.set_default_headers({{"X-CSRF-Token", "cgi-test"}});
    return client;
  }

  // Looks into the settings file itself rather than asking the API, so a wrong value cannot be
  // hidden by a get that repeats the same mistake. Any result of zero or below reads as
  // "<absent>".
  std::string Setting(const char* key) const {
    char value[256] = {};
    int found = QLIBCFileGetKeyValue((state + "/etc/vexoinfo.conf").c_str(), key, value, sizeof value, 0);
    return found > 0 ? value : "<absent>";
  }

  // Params is a multimap, so emplace adds an entry and never replaces one: `params` should not
  // bring its own "api", "version" or "method".
  static httplib::Params Call(const std::string& api, const std::string& method, httplib::Params params = {}) {
    params.emplace("api", api);
    params.emplace("version", "1");
    params.emplace("method", method);
    return params;
  }

  // Members are destroyed in reverse order, so the server goes first, while the folder with its
  // script and user file still exists. Keep `folder` declared before `server`.
  TempState folder;
  std::string state;
  std::unique_ptr<LighttpdServer> server;
};

// One story in which each step needs the one before: the upload gives the file name that the
// second set chooses, and the download and the last get then show that choice.
TEST_F(CgiTest, GetSetAndUploadThroughLighttpd) {
  httplib::Client admin = Client("tester", kAdminPassword);

  auto got = admin.Get("/api?api=VEXO.Core.Theme.Login&version=1&method=get");
  ASSERT_TRUE(got && got->status == 200) << Describe(got);
  Json::Value answer = ParseJson(got->body);
  ASSERT_TRUE(answer["success"].asBool()) << got->body;
  EXPECT_EQ(answer["data"]["login_style"].asString(), "light");
  EXPECT_EQ(answer["data"]["background_seq"].asInt(), 0);

  auto set = admin.Post("/api", Call("VEXO.Core.Theme.Login", "set",
                                     {{"login_title", "Hello through CGI"}, {"login_style", "dark"}}));
  ASSERT_TRUE(set && set->status == 200) << Describe(set);
  EXPECT_TRUE(ParseJson(set->body)["success"].asBool()) << set->body;
  EXPECT_EQ(Setting("custom_login_title"), "Hello through CGI");
  EXPECT_EQ(Setting("login_style"), "dark");

  std::string image = folder.path() + "/sunset.png";
  MakeImage(image, 96, 64, 3);
  // The members of an item are name, content, file name and content type. An empty file name makes
  // a plain field, so only the last item is sent as a file.
  httplib::MultipartFormDataItems form = {
      {"api", "VEXO.Core.Theme.Image", "", ""}, {"version", "1", "", ""},
      {"method", "upload", "", ""},             {"type", "login_background", "", ""},
      {"upload_image", ReadFile(image), "sunset.png", "image/png"},
  };
  auto uploaded = admin.Post("/api", form);
  ASSERT_TRUE(uploaded && uploaded->status == 200) << Describe(uploaded);
  Json::Value stored = ParseJson(uploaded->body);
  ASSERT_TRUE(stored["success"].asBool()) << uploaded->body;
  EXPECT_EQ(stored["data"]["index"].asInt(), 0);
  // The path in the answer is taken from the root of the state and begins with a slash, so it is
  // joined to `state` without a separator.
  EXPECT_EQ(ReadFile(state + stored["data"]["path"].asString()), ReadFile(image));

  auto chosen = admin.Post("/api", Call("VEXO.Core.Theme.Login", "set",
                                        {{"enable_background_customize", "true"},
                                         {"background_type", "history"},
                                         {"background_path", stored["data"]["filename"].asString()}}));
  ASSERT_TRUE(chosen && chosen->status == 200) << Describe(chosen);
  EXPECT_TRUE(ParseJson(chosen->body)["success"].asBool()) << chosen->body;
  EXPECT_EQ(Setting("login_background_customize"), "yes");
  // The sequence number was 0 on the fresh state and is 1 after the first background is installed.
  // The last get below must report the same number.
  EXPECT_EQ(Setting("login_background_seq"), "1");

  auto download = admin.Get("/api?api=VEXO.Core.Theme.Image&version=1&method=get&type=login_background");
  ASSERT_TRUE(download && download->status == 200) << Describe(download);
  EXPECT_EQ(download->get_header_value("Content-Type"), "image/png");
  // Compared inside EXPECT_TRUE, so a mismatch prints the sentence and not two binary images.
  EXPECT_TRUE(download->body == ReadFile(image)) << "the installed background comes back as it was uploaded";

  // Another CGI process answers this request, so the values it returns can only come from the
  // stored state.
  auto again = admin.Get("/api?api=VEXO.Core.Theme.Login&version=1&method=get");
  ASSERT_TRUE(again && again->status == 200) << Describe(again);
  answer = ParseJson(again->body);
  EXPECT_EQ(answer["data"]["login_title"].asString(), "Hello through CGI");
  EXPECT_EQ(answer["data"]["background_seq"].asInt(), 1);
}

TEST_F(CgiTest, RefusalsOfTheFrontEnd) {
  httplib::Client viewer = Client("viewer", kViewerPassword);
  // This get shows that the viewer's login works, so the 403 that follows is about the right to
  // change settings and not about the password.
  auto got = viewer.Get("/api?api=VEXO.Core.Theme.Login&version=1&method=get");
  ASSERT_TRUE(got && got->status == 200) << Describe(got);

  auto set = viewer.Post("/api", Call("VEXO.Core.Theme.Login", "set", {{"login_title", "not allowed"}}));
  ASSERT_TRUE(set) << Describe(set);
  EXPECT_EQ(set->status, 403) << Describe(set);
  EXPECT_FALSE(ParseJson(set->body)["success"].asBool()) << set->body;
  EXPECT_EQ(Setting("custom_login_title"), "<absent>");

  httplib::Client admin = Client("tester", kAdminPassword);
  // Drops the X-CSRF-Token header that Client adds, while the login stays. The user is an
  // administrator, so the missing header is what is left to cause the 403.
  admin.set_default_headers({});
  auto forged = admin.Post("/api", Call("VEXO.Core.Theme.Login", "set", {{"login_title", "forged"}}));
  ASSERT_TRUE(forged) << Describe(forged);
  EXPECT_EQ(forged->status, 403) << Describe(forged);
  // A refusal has to come before anything is written: the key is still absent after both attempts.
  EXPECT_EQ(Setting("custom_login_title"), "<absent>");

  // The user exists and only the password is wrong. The same get needs no user in
  // cgi_front_test.cpp, so this 401 comes from the server's own password check.
  httplib::Client stranger = Client("tester", "wrong password");
  auto refused = stranger.Get("/api?api=VEXO.Core.Theme.Login&version=1&method=get");
  ASSERT_TRUE(refused) << Describe(refused);
  EXPECT_EQ(refused->status, 401) << Describe(refused);
}

// A web server runs one CGI process a request, many at once: they all share
// the one view of the state.
TEST_F(CgiTest, RequestsAtTheSameTimeAreAllAnswered) {
  const int kClients = 8, kRequests = 4;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      // Each thread has a client of its own, and so its own connection. The threads only count
      // good answers, 8 * 4 = 32 if none is lost, and the one check is made after they end.
      httplib::Client client = Client("viewer", kViewerPassword);
      for (int r = 0; r < kRequests; ++r) {
        auto got = client.Get("/api?api=VEXO.Core.Theme.Login&version=1&method=get");
        if (got && got->status == 200 && ParseJson(got->body)["success"].asBool()) ++answered;
      }
    });
  }
  // Joining comes before the count is read, and before `answered` and the thread objects go out of
  // scope: the threads hold references to it, and destroying a thread that is still joinable ends
  // the program.
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(answered.load(), kClients * kRequests);
}

}  // namespace
