// The theme snapshots over HTTP: a set through serve records one, the rights of
// the routes under /host/theme/ (and that /api and cgi cannot reach the host
// calls behind them), a restore that brings a look back, a look carried from
// one serve to a fresh one, and hostile archives refused with nothing changed.
#include "cgi_program.h"
#include "serve_process.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace {

// Drives one shared server through logged-in HTTP sessions, and reads its state directory from
// disk where an answer alone would not prove that nothing changed. Snapshots of an earlier test
// may still be there, so the tests set a look of their own and then take the newest snapshot, at
// index 0, or compare with a count taken before. A look goes in through SetLook and comes back
// through Shown, and ExpectSameLook compares two such readings. The import test starts a second
// server, because the look has to arrive where no snapshot exists yet.
constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kImage = "VEXO.Core.Theme.Image";
constexpr const char* kHostApi = "VEXO.Host.Theme";

// A look to set: its title and its images' bytes.
struct LookToSet {
  std::string title;
  std::string logo;
  std::string background;
};

// Failures are reported with EXPECT because ASSERT needs a function returning void. The caller
// therefore goes on: without an answer it gets a null value, whose size() is 0 and whose
// asString() is empty.
Json::Value DataOf(const httplib::Result& result) {
  EXPECT_TRUE(result);
  if (!result) return Json::Value();
  EXPECT_EQ(result->status, 200) << result->body;
  return ParseJson(result->body)["data"];
}

// Returns the name the server gave the stored file, not one chosen here; SetLook has to pass it on
// as logo_path or background_path.
std::string Upload(Session* admin, const std::string& type, const std::string& bytes) {
  return DataOf(admin->PostMultipart("/api", UploadForm(type, bytes)))["filename"].asString();
}

// Uploads the look's images and sets it with both switched on.
void SetLook(Session* admin, const LookToSet& look) {
  const std::string logo = Upload(admin, "login_logo", look.logo);
  const std::string background = Upload(admin, "login_background", look.background);
  Json::Value answer = ParseJson(
      admin->Post(ApiTarget(kLogin, "set"),
                  {{"login_title", look.title}, {"login_style", "dark"},
                   {"enable_logo_customize", "true"}, {"logo_type", "history"},
                   {"logo_path", logo}, {"logo_position", "left"},
                   {"enable_background_customize", "true"}, {"background_type", "history"},
                   {"background_path", background}, {"background_position", "fit"}})
          ->body);
  // ASSERT leaves only this helper. The calling test still runs on, so its own checks follow a
  // refused set.
  ASSERT_TRUE(answer["success"].asBool()) << answer;
}

// What the login page shows of the look: the get without sequence numbers,
// and the installed images' bytes.
struct ShownLook {
  // Sequence numbers are taken out before comparing, so a restored or imported look need not
  // repeat them.
  Json::Value keys;
  std::string logo;
  std::string background;
};

// Takes three requests, one for the keys and one for each image. An image's status is not looked
// at, only its body, and a missing answer counts as an empty image.
ShownLook Shown(Session* session) {
  auto image = [session](const char* type) {
    auto result = session->Get(ApiTarget(kImage, "get", std::string("&type=") + type));
    return result ? result->body : std::string();
  };
  return {WithoutSequenceNumbers(DataOf(session->Get(ApiTarget(kLogin, "get")))),
          image("login_logo"), image("login_background")};
}

void ExpectSameLook(const ShownLook& actual, const ShownLook& expected) {
  EXPECT_EQ(actual.keys, expected.keys);
  EXPECT_EQ(actual.logo, expected.logo);
  EXPECT_EQ(actual.background, expected.background);
}

Json::Value Snapshots(Session* admin) { return DataOf(admin->Get("/host/theme/snapshots")); }

httplib::MultipartFormDataItems ImportForm(const std::string& archive) {
  return {{"archive", archive, "look.tar", "application/x-tar"}};
}

// The looks differ in title and in both image sizes, so going from one to the other is visible in
// every field of ShownLook. Both are built before main runs, so PngBytes must not need a global
// that another source file initialises at run time.
const LookToSet kLookA = {"Look A", PngBytes(30, 20), PngBytes(320, 200)};
const LookToSet kLookB = {"Look B", PngBytes(36, 24), PngBytes(400, 250)};

class ThemeRoutesTest : public SharedServerTest<ThemeRoutesTest> {
 protected:
  static void SetUpTestSuite() { StartServer(); }
};

TEST_F(ThemeRoutesTest, ASetOverHttpRecordsASnapshot) {
  Session admin(*server_, "admin");
  const Json::Value before = Snapshots(&admin);
  SetLook(&admin, kLookA);
  const Json::Value after = Snapshots(&admin);
  // Exactly one more: the two uploads inside SetLook record no snapshot, only the set that follows
  // them does.
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after[0]["cause"], "set");
  EXPECT_EQ(after[0]["user"], "admin");
  EXPECT_EQ(after[0]["login_title"], "Look A");
  // The digest is that of the uploaded bytes, so the snapshot must hold the image unconverted.
  EXPECT_EQ(after[0]["images"]["logo"]["sha256"], Sha256Hex(kLookA.logo));

  // A preview is the snapshot's own image, sent as one.
  auto logo = admin.Get("/host/theme/snapshots/" + after[0]["id"].asString() + "/logo");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->status, 200);
  EXPECT_EQ(logo->body, kLookA.logo);
  EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
}

TEST_F(ThemeRoutesTest, RightsOfTheRoutes) {
  Session admin(*server_, "admin");
  SetLook(&admin, kLookA);
  const std::string id = Snapshots(&admin)[0]["id"].asString();
  Session alice(*server_, "alice");
  Session nobody(*server_, "");
  struct Case {
    Session* session;
    const char* method;  // GET, POST (urlencoded) or FILE (a multipart import)
    std::string target;
    bool withToken;
    int status;
  };
  const std::string snapshot = "/host/theme/snapshots/" + id;
  const std::vector<std::string> reads = {"/host/theme/snapshots", snapshot, snapshot + "/logo",
                                          snapshot + "/export", "/host/theme/export"};
  std::vector<Case> cases;
  // Reading takes an administrator but no CSRF token: each of the five targets gives 401 without a
  // user, 403 for alice and 200 for admin.
  for (const std::string& target : reads) {
    cases.push_back({&nobody, "GET", target, false, 401});
    cases.push_back({&alice, "GET", target, false, 403});
    cases.push_back({&admin, "GET", target, false, 200});
  }
  // For the two writing routes each case lacks one thing only. Alice sends a token, so her 403 is
  // about her rights; admin sends none, so that 403 is about the token.
  for (const char* method : {"POST", "FILE"}) {
    std::string target = method == std::string("POST") ? snapshot + "/restore" : "/host/theme/import";
    cases.push_back({&nobody, method, target, true, 401});
    cases.push_back({&alice, method, target, true, 403});
    cases.push_back({&admin, method, target, false, 403});
  }
  // Past the rights, the action answers: a restore, an archive refused.
  cases.push_back({&admin, "POST", snapshot + "/restore", true, 200});
  cases.push_back({&admin, "FILE", "/host/theme/import", true, 400});
  // Nothing else under /host/, and the routes' methods only.
  cases.push_back({&admin, "GET", "/host/theme/nothing", false, 404});
  cases.push_back({&admin, "GET", snapshot + "/restore", false, 405});
  cases.push_back({&admin, "POST", "/host/theme/snapshots", true, 405});
  cases.push_back({&admin, "GET", "/host/theme/snapshots/none", false, 404});
  // An id that is no number and a number no snapshot has both end in 404, like an unknown image
  // name below an existing snapshot.
  cases.push_back({&admin, "GET", "/host/theme/snapshots/99999", false, 404});
  cases.push_back({&admin, "GET", snapshot + "/thumbnail", false, 404});
  // The host calls behind the routes are no module's methods: /api refuses them.
  for (const char* call : {"list", "restore", "export"}) {
    // Sent as admin and with a token, so the 404 cannot come from a missing right.
    cases.push_back({&admin, "POST", ApiTarget(kHostApi, call, "&id=" + id), true, 404});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " with token " +
                 std::to_string(c.withToken));
    // The methods are compared as std::string, since == on two const char* would compare
    // addresses.
    httplib::Result result =
        c.method == std::string("GET")    ? c.session->Get(c.target)
        : c.method == std::string("POST") ? c.session->Post(c.target, {}, c.withToken)
                                          : c.session->PostMultipart(
                                                c.target, ImportForm("not a tar"), c.withToken);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.status != 200) {
      EXPECT_EQ(ParseJson(result->body)["error"]["code"], c.status) << result->body;
    }
  }
  // The imports above, whether refused for rights or for their content, must leave no spooled
  // archive behind.
  EXPECT_TRUE(server_->Uploads().empty());

  // Nor does a CGI request, whoever it names.
  CgiRequest request;
  request.method = "POST";
  request.query = CgiQuery(kHostApi, "list");
  request.user = "admin";
  request.csrfToken = "token";
  CgiAnswer answer = RunCgi(server_->state(), request);
  EXPECT_EQ(answer.status, 404) << answer.body << answer.log;
}

TEST_F(ThemeRoutesTest, ARestoreBringsTheEarlierLookBack) {
  Session admin(*server_, "admin");
  SetLook(&admin, kLookA);
  const ShownLook lookA = Shown(&admin);
  // The id is kept now because setting look B puts a newer snapshot at index 0.
  const std::string idA = Snapshots(&admin)[0]["id"].asString();
  SetLook(&admin, kLookB);
  // Makes sure look B really took effect; otherwise a restore that does nothing would pass the
  // comparison below.
  ASSERT_NE(Shown(&admin).logo, lookA.logo);

  Json::Value restored = DataOf(admin.Post("/host/theme/snapshots/" + idA + "/restore", {}));
  EXPECT_EQ(restored["restored"].asString(), idA);
  ExpectSameLook(Shown(&admin), lookA);
  // Ties the reading to the uploaded bytes, since Shown would also return two equal error bodies
  // as equal images.
  EXPECT_EQ(lookA.logo, kLookA.logo);
  const Json::Value newest = Snapshots(&admin)[0];
  // A restore is recorded as a snapshot too: "restored" names the old one, "snapshot" the new one
  // it caused.
  EXPECT_EQ(newest["id"], restored["snapshot"]);
  EXPECT_EQ(newest["cause"], "restore");
}

TEST_F(ThemeRoutesTest, ALookExportedIsTheSameImportedOnAFreshServe) {
  Session admin(*server_, "admin");
  SetLook(&admin, kLookB);
  auto exported = admin.Get("/host/theme/export");
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->status, 200) << exported->body;
  EXPECT_EQ(exported->get_header_value("Content-Type"), "application/x-tar");
  EXPECT_EQ(exported->get_header_value("Content-Disposition"), "attachment; filename=\"look.tar\"");

  ServeProcess fresh;
  // The session is admin's despite the variable's name, as an import needs those rights.
  Session carol(fresh, "admin");
  Json::Value imported = DataOf(carol.PostMultipart("/host/theme/import", ImportForm(exported->body)));
  EXPECT_TRUE(imported["notes"].isArray());
  ExpectSameLook(Shown(&carol), Shown(&admin));
  const Json::Value snapshots = Snapshots(&carol);
  // One snapshot in all: a fresh serve starts with none, and the import adds its own.
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0]["cause"], "import");
  EXPECT_TRUE(fresh.Uploads().empty());
}

TEST_F(ThemeRoutesTest, HostileArchivesAreRefusedWithNothingChanged) {
  Session admin(*server_, "admin");
  SetLook(&admin, kLookA);
  const std::string png = PngBytes(20, 20);
  // Digest and size are the true ones of png, so an archive built on this manifest can only be
  // refused for what its case changes, the entry name or the version.
  auto manifest = [&png](int version) {
    return "{\"format\":\"vexo-theme-look\",\"version\":" + std::to_string(version) +
           ",\"keys\":{\"custom_login_title\":\"Hostile\"},\"images\":{\"logo\":{\"sha256\":\"" +
           Sha256Hex(png) + "\",\"size\":" + std::to_string(png.size()) + "}}}";
  };
  const struct {
    const char* what;
    std::vector<TarEntry> entries;
    // Text the error message must contain, so that each archive is refused for its own reason. The
    // third manifest is right about digest and size ("plain text" is 10 bytes), which leaves the
    // content of logo.png as the only fault.
    const char* says;
  } kCases[] = {
      {"a name out of the archive", {{"manifest.json", manifest(1)}, {"../logo.png", png}}, ".."},
      {"an unknown version", {{"manifest.json", manifest(7)}, {"logo.png", png}}, "version"},
      {"a non-image named .png",
       {{"manifest.json", "{\"format\":\"vexo-theme-look\",\"version\":1,\"keys\":{},"
                          "\"images\":{\"logo\":{\"sha256\":\"" + Sha256Hex("plain text") +
                          "\",\"size\":10}}}"},
        {"logo.png", "plain text"}},
       "logo.png"},
  };
  // The trees are read after SetLook and before the first import, and compared once after the
  // last, so a difference does not tell which archive caused it.
  const std::string state = server_->state();
  const auto etc = TreeOf(state + "/etc"), usr = TreeOf(state + "/usr");
  const auto store = TreeOf(state + "/host/theme");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto result = admin.PostMultipart("/host/theme/import", ImportForm(TarBytes(c.entries)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << result->body;
    const std::string message = ParseJson(result->body)["error"]["message"].asString();
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
  EXPECT_EQ(TreeOf(state + "/etc"), etc);
  EXPECT_EQ(TreeOf(state + "/usr"), usr);
  EXPECT_EQ(TreeOf(state + "/host/theme"), store);
}

}  // namespace
