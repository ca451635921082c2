// The CGI front end on its own, run as a web server runs it: the table of
// rights, how fields are read from the query and the body, what a client
// without a user may send, and the headers of a download.
#include "access_table.h"
#include "cgi_program.h"
#include "multipart_table.h"
#include "parse_json.h"
#include "raw_value_cases.h"
#include "run_program.h"
#include "temp_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kImage = "VEXO.Core.Theme.Image";
constexpr const char* kToken = "cgi-test";
// Written both in the Content-Type that CgiRequestOf sends and in the delimiter lines of
// MultipartBody. The two must agree, or the parts cannot be found in the body, and no field value
// may contain it.
constexpr const char* kBoundary = "cgi-front-boundary";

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
  // Runs once for the whole suite, so its tests share one state: a login title or logo that one
  // test leaves there is still present for the next. Tests here must not count on a fresh state.
  static void SetUpTestSuite() {
    folder_ = new TempState();
    const char* program = std::getenv("VEXO_WEBAPI");
    ASSERT_NE(program, nullptr) << "VEXO_WEBAPI is not set";
    std::vector<std::vector<std::string>> steps = {
        {"init"},
        {"user", "add", "alice", "--password-stdin"},
        {"user", "add", "admin", "--admin", "--password-stdin"},
    };
    // Each step gets the program in front and the state folder at the end: {"init"} becomes
    // program, "init", "--state", State(). After that step[1] is the subcommand, which the failure
    // message names. The order of the steps matters, as the users are added to the state that
    // "init" makes.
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
  // Reads the title back through the front end as a client without a user, in a CGI run separate
  // from the one that set it.
  static std::string LoginTitle() {
    CgiAnswer got = RunCgi(State(), Get(CgiQuery(kLogin, "get")));
    return ParseJson(got.body)["data"]["login_title"].asString();
  }

  static TempState* folder_;
};
TempState* CgiFrontTest::folder_ = nullptr;

// A field "type" with value "x" becomes the delimiter line, a Content-Disposition line with
// name="type", an empty line, then "x". For a file field the value is only the file name, and the
// content is the fixed text "some bytes". Without fields just the closing delimiter is left.
std::string MultipartBody(const std::vector<AccessField>& fields) {
  std::string body;
  for (const auto& field : fields) {
    body += std::string("--") + kBoundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + field.name + "\"";
    if (field.file) {
      body += "; filename=\"" + field.value + "\"\r\nContent-Type: application/octet-stream";
    }
    body += "\r\n\r\n" + (field.file ? std::string("some bytes") : field.value) + "\r\n";
  }
  return body + "--" + kBoundary + "--\r\n";
}

// Picks the way to send a call from its fields first and its method second: a file field forces a
// multipart POST even for "get". Other "get" and "list" calls put their fields in the query, and
// the rest go as an urlencoded body.
CgiRequest CgiRequestOf(const AccessCall& call) {
  std::string query = CgiQuery(call.api, call.method);
  std::string form;
  // Nothing is percent-encoded here, so names and values in the table must already be fit for a
  // query. Each field brings a leading "&", which lets the text follow CgiQuery's output directly.
  for (const auto& field : call.fields) form += "&" + field.name + "=" + field.value;
  CgiRequest request;
  if (std::any_of(call.fields.begin(), call.fields.end(),
                  [](const AccessField& field) { return field.file; })) {
    request = Post(query, std::string("multipart/form-data; boundary=") + kBoundary,
                   MultipartBody(call.fields), call.user);
  } else if (call.method == "get" || call.method == "list") {
    request = Get(query + form);
  } else {
    // A body must not begin with the "&" that the query form needs, so it is cut off. The test for
    // empty comes first because substr(1) throws on an empty string.
    request = Post(query, "application/x-www-form-urlencoded", form.empty() ? "" : form.substr(1),
                   call.user);
  }
  // Get leaves the user empty, so it is set here for all three ways of sending.
  request.user = call.user;
  return request;
}

TEST_F(CgiFrontTest, TheTableOfRights) {
  CheckAccessTable([](const AccessCall& call) {
    CgiAnswer answer = RunCgi(State(), CgiRequestOf(call));
    return AccessAnswer{answer.status, answer.body};
  });
}

TEST_F(CgiFrontTest, AValueKeepsAllAfterItsFirstEqualsSign) {
  // Each case is set as admin, since the call changes the state, and then read back, so the title
  // compared has gone through parsing, storing and a second run. The exact text of the answer also
  // pins the order of its members.
  for (const auto& c : kRawValueCases) {
    CgiAnswer set = RunCgi(State(), Post(CgiQuery(kLogin, "set", c.query),
                                         "application/x-www-form-urlencoded", c.body, "admin"));
    ASSERT_EQ(set.status, 200) << c.query << c.body << ": " << set.body;
    EXPECT_EQ(set.body, "{\"success\":true,\"data\":null}") << c.query << c.body;
    EXPECT_EQ(LoginTitle(), c.title) << c.query << c.body;
  }
}

TEST_F(CgiFrontTest, TheTableOfMultipartBodies) {
  CheckMultipartTable([](const std::string& body) {
    CgiRequest request = Post(CgiQuery(kImage, "upload"), multipart_table::kContentType, body,
                              "alice");
    // Has the program take its modules from another folder, for this request only.
    request.moduleDir = VEXO_FAULT_MODULES;
    CgiAnswer answer = RunCgi(State(), request);
    return multipart_table::Answer{answer.status, answer.body};
  });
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

TEST_F(CgiFrontTest, WithoutAUserABodyOverTheSmallLimitIsRefused) {
  const std::string padding(64 * 1024 - 6, 'p');  // "x=" + padding + "&y=1": 64 KiB
  static const struct {
    const char* user;
    size_t extra;  // bytes past 64 KiB
    int status;
  } cases[] = {
      {"", 0, 200},
      {"", 1, 401},
      {"alice", 1, 200},
  };
  for (const auto& c : cases) {
    std::string body = "x=" + padding + std::string(c.extra, 'p') + "&y=1";
    CgiAnswer got = RunCgi(State(), Post(CgiQuery(kLogin, "get"),
                                         "application/x-www-form-urlencoded", body, c.user));
    EXPECT_EQ(got.status, c.status) << c.user << " +" << c.extra << ": " << got.body;
    EXPECT_EQ(HostErrorCode(got.body), c.status == 200 ? 0 : c.status) << got.body;
  }
}

// A file that is an image and a page at once, installed as the login logo, is
// sent as it is stored and can run nothing when opened on its own.
TEST_F(CgiFrontTest, ImageDownloadsAreSandboxed) {
  // The text opens with the bytes of a JPEG and goes on as HTML. The escape \xE0 ends at "<"
  // because that is no hex digit; a digit or a letter from a to f there would be drawn into it.
  const std::string polyglot = "\xFF\xD8\xFF\xE0<html><script>alert(1)</script></html>";
  // Written straight into the folder behind State(), without an upload, so no check on uploaded
  // images stands between these bytes and the download.
  folder_->Write("state/usr/vexo/etc/login_logo.jpg", polyglot);
  CgiAnswer got = RunCgi(State(), Get(CgiQuery(kImage, "get", "&type=login_logo")));
  ASSERT_EQ(got.status, 200) << got.body << got.log;
  EXPECT_EQ(got.body, polyglot);
  EXPECT_EQ(got.headers["Content-Security-Policy"], "sandbox");
  EXPECT_EQ(got.headers["X-Content-Type-Options"], "nosniff");
}

}  // namespace
