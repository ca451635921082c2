// The front ends' policy in process, without a server: every rule of the
// access table, the order of the checks before a call, and how the call is
// built from the request's fields.
#include "access_table.h"
#include "call/module_loader.h"
#include "front/call_check.h"
#include "front/call_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the two steps a front end takes before a call, BuildCallRequest and then CheckCall, against
// the real theme module, which is loaded once on first use and shared by the tests. Decide chains
// both steps for the table of rights. The test of the order fills its requests by hand and calls
// CheckCall alone, while the CallFieldsTest cases stop after BuildCallRequest and need no module.
// A status of 0 means that the call may run.
const ModuleSet& ThemeModule() {
  static ModuleSet modules;
  // Static locals are set up in order, once, but the expectation below runs on each call, so a
  // failed load shows up in every test that asks for the module and not just in the first.
  static Status loaded = modules.LoadFile(THEME_MODULE_PATH);
  EXPECT_TRUE(loaded.ok()) << loaded.message();
  return modules;
}

// What a front end decides for `call`, sent as access_table.h says: reads with
// text fields only as GET, anything else as a POST with the proof of a change.
Status Decide(const AccessCall& call) {
  // The version goes in as text, as a form delivers it, so the number parsing of BuildCallRequest
  // is part of what is tested.
  FormFields fields = {{"api", call.api}, {"version", "1"}, {"method", call.method}};
  std::vector<CallRequest::File> files;
  for (const AccessField& field : call.fields) {
    if (field.file) {
      files.push_back({field.name, field.value, "/never/read"});
    } else {
      fields.emplace_back(field.name, field.value);
    }
  }
  CallRequest request;
  Status status = BuildCallRequest(fields, files, &request);
  // A call that cannot be built counts as decided: its refusal is returned and CheckCall is not
  // reached.
  if (!status.ok()) return status;
  RequestContext context;
  context.caller.signedIn = !call.user.empty();
  context.caller.admin = call.user == "admin";
  // A file forces a POST even for "get" or "list", and any other method is a POST even without a
  // file.
  context.post = !files.empty() || (call.method != "get" && call.method != "list");
  // Each POST carries its proof, so no refusal in the table comes from a missing one. That check
  // has its own cases in TheChecksComeInOrder.
  context.proven = context.post;
  return CheckCall(ThemeModule(), request, context);
}

// The refusals of the table; what the module answers when a call passes is
// the end-to-end tests' part (tests/http/access_test.cpp, tests/cgi).
TEST(AccessPolicyTest, TheTableOfRights) {
  ForEachAccessCase([](const AccessCall& call, int refusal, int) {
    Status decided = Decide(call);
    EXPECT_EQ(decided.httpStatus(), refusal) << access_table::Describe(call) << ": "
                                             << (decided.ok() ? "runs" : decided.message());
  });
}

TEST(AccessPolicyTest, TheChecksComeInOrder) {
  // Several cases break more than one rule, and the answer shows which check comes first. Nobody
  // calling "drop" gets 404 and not 401, and nobody calling "set" without proof gets 401 and not
  // 403. Three different refusals share the status 403, so the message is compared as well.
  static const struct {
    const char* what;
    const char* api;
    int version;
    const char* method;
    const char* user;  // "" for nobody, "admin" an administrator, else a user
    bool post;
    bool proven;
    int status;
    const char* message;
  } cases[] = {
      {"an unknown API", "VEXO.Core.Nothing", 1, "get", "", false, false, 404, "no such API"},
      {"an unknown version", access_table::kLogin, 2, "get", "", false, false, 404, "no such version"},
      {"an unknown method before the rights", access_table::kLogin, 1, "drop", "", true, true, 404,
       "no such method"},
      {"the rights before the proof", access_table::kLogin, 1, "set", "", true, false, 401,
       "sign in first"},
      {"a user's change of an admin's setting", access_table::kLogin, 1, "set", "alice", true, true,
       403, "not allowed for this user"},
      {"a change by GET", access_table::kLogin, 1, "set", "admin", false, true, 403,
       "this method needs POST"},
      {"a change without proof", access_table::kLogin, 1, "set", "admin", true, false, 403,
       "the X-CSRF-Token header is missing or wrong"},
      {"a proven change", access_table::kLogin, 1, "set", "admin", true, true, 0, ""},
      {"a read by GET, unproven", access_table::kLogin, 1, "get", "", false, false, 0, ""},
  };
  for (const auto& c : cases) {
    CallRequest request;
    request.api = c.api;
    request.version = c.version;
    request.method = c.method;
    RequestContext context;
    // The administrator's name is not empty, so an administrator is also signed in here.
    context.caller.signedIn = *c.user != '\0';
    context.caller.admin = std::string(c.user) == "admin";
    context.post = c.post;
    context.proven = c.proven;
    Status decided = CheckCall(ThemeModule(), request, context);
    EXPECT_EQ(decided.httpStatus(), c.status) << c.what;
    EXPECT_EQ(decided.ok() ? "" : decided.message(), c.message) << c.what;
  }
}

TEST(CallFieldsTest, RefusedFields) {
  // The two files differ in field name and path. Only the field name decides the refusal: "logo"
  // is turned away for an upload, while upload_image is turned away only where the method takes no
  // file.
  const CallRequest::File image{"upload_image", "sun.png", "/tmp/upload-x"};
  const CallRequest::File other{"logo", "sun.png", "/tmp/upload-y"};
  static const std::string kImage = access_table::kImage;
  const struct {
    const char* what;
    FormFields fields;
    std::vector<CallRequest::File> files;
    const char* message;
  } cases[] = {
      {"no api", {{"version", "1"}, {"method", "get"}}, {}, "the fields api, version and method are required"},
      {"an empty method", {{"api", kImage}, {"version", "1"}, {"method", ""}}, {},
       "the fields api, version and method are required"},
      {"a version that is no number", {{"api", kImage}, {"version", "v1"}, {"method", "get"}}, {},
       "the version must be a whole number"},
      {"a negative version", {{"api", kImage}, {"version", "-1"}, {"method", "get"}}, {},
       "the version must be a whole number"},
      {"a file for a method that takes none", {{"api", kImage}, {"version", "1"}, {"method", "list"}},
       {image}, "this method takes no file"},
      {"a file in another field", {{"api", kImage}, {"version", "1"}, {"method", "upload"}},
       {other}, "this method takes a file only in the field upload_image"},
  };
  for (const auto& c : cases) {
    CallRequest request;
    Status built = BuildCallRequest(c.fields, c.files, &request);
    // Faults in the fields are 400, apart from the 401, 403 and 404 that CheckCall gives.
    EXPECT_EQ(built.httpStatus(), 400) << c.what;
    EXPECT_EQ(built.message(), c.message) << c.what;
  }
}

TEST(CallFieldsTest, TheCallAsTheModuleGetsIt) {
  // The form tries to pass its own values off as the host's: two names ending in _tmp and a text
  // field named like the file field. "type" comes twice, and "01" must be read as the number 1.
  FormFields fields = {{"api", access_table::kImage}, {"version", "01"}, {"method", "upload"},
                       {"type", "login_logo"},        {"upload_image_tmp", "/etc/shadow"},
                       {"upload_image", "forged.png"}, {"smuggled_tmp", "/etc/passwd"},
                       {"type", "background"},         {"note", ""}};
  CallRequest request;
  // Set before the build, to show that BuildCallRequest leaves the user untouched.
  request.user = "alice";
  Status built = BuildCallRequest(fields, {{"upload_image", "sun.png", "/tmp/upload-x"}}, &request);
  ASSERT_TRUE(built.ok()) << built.message();
  EXPECT_EQ(request.api, access_table::kImage);
  EXPECT_EQ(request.version, 1);
  EXPECT_EQ(request.method, "upload");
  EXPECT_EQ(request.user, "alice") << "left for the front end";
  // Seven fields besides api, version and method shrink to two: the three forged names are
  // dropped, the second "type" replaces "login_logo", and the empty "note" stays.
  const std::vector<std::pair<std::string, std::string>> params = {{"type", "background"},
                                                                   {"note", ""}};
  EXPECT_EQ(request.params, params) << "the last value of a name, and no name of the host's";
  ASSERT_EQ(request.files.size(), 1u);
  // The path is the one handed over with the file, not the "/etc/shadow" that the form sent as
  // upload_image_tmp.
  EXPECT_EQ(request.files[0].tmpPath, "/tmp/upload-x");
  // An empty value still counts as given, whereas the uploaded file is found in files and not
  // among the parameters.
  EXPECT_TRUE(HasParam(request, "note"));
  EXPECT_FALSE(HasParam(request, "upload_image"));
}

}  // namespace
