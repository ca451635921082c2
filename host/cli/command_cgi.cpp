// `vexo-webapi cgi`: answers one API request as a CGI/1.1 program, with the same
// checks and answers as `serve`'s /api, for any web server that runs CGI
// programs (README.md shows lighttpd).
//
// The caller is REMOTE_USER, set by the web server's own authentication;
// without it the caller is anonymous, and a body over kAnonymousBodyLimit is
// refused (401) before it is read. Administrator rights come from the
// state's user store, and a REMOTE_USER the store does not know is a signed-in
// user without them. "set" and "upload" need POST and a non-empty X-CSRF-Token
// header of any value: there is no session here to hold a token, the web
// server's authentication stands in for it, and a browser cannot add a custom
// header to a request from another site without a CORS preflight, which this
// program never grants.
#include "base/temp_file.h"
#include "call/call_runner.h"
#include "call/module_loader.h"
#include "cgi/cgi_front.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "front/http_answer.h"
#include "front/http_request.h"
#include "front/upload_files.h"
#include "preference_dir.h"
#include "state/sandbox.h"
#include "state/state.h"
#include "state/user_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The caller from REMOTE_USER; false (a 400) when it names no possible user.
bool ReadCaller(const std::string& stateDir, RequestContext* context, std::string* user) {
  const char* remote = getenv("REMOTE_USER");
  if (remote == nullptr || *remote == '\0') {
    *user = kAnonymousUser;
    return true;
  }
  *user = remote;
  if (!ImageSelectorUtils::IsSafeUserName(*user)) return false;
  UserRecord record;
  context->caller.signedIn = true;
  context->caller.admin = UserStore(stateDir).Find(*user, &record) && record.admin;
  return true;
}

int Answer(const CallAnswer& answer, int outputFd, bool versionedUrl) {
  return WriteCgiAnswer(answer, outputFd, versionedUrl) ? kExitOk : kExitFailure;
}

int RunCgi(const std::string& stateDir, const std::string& moduleDir, size_t bodyLimit) {
  ModuleSet modules;
  Status status = EnterSandbox(stateDir);
  if (status.unavailable()) {
    fprintf(stderr, "vexo-webapi cgi: %s\n", status.message().c_str());
    return Answer(HostErrorAnswer(503, "the state is busy; try again later"), -1, false);
  }
  std::string tmpDir = TmpDirOf(stateDir);
  struct stat info;
  if (status.ok() && stat(tmpDir.c_str(), &info) != 0) {
    status = Status::Error("the state " + stateDir + " is not made yet: run vexo-webapi init");
  }
  if (status.ok()) status = modules.LoadDir(moduleDir);
  std::string uploadDir = UploadDirOf(stateDir);
  // A read-only state still answers the reading methods.
  if (status.ok() && mkdir(uploadDir.c_str(), 0700) != 0 && errno != EEXIST && errno != EROFS) {
    status = Status::Error("cannot make " + uploadDir + ": " + strerror(errno));
  }
  if (!status.ok()) {
    fprintf(stderr, "vexo-webapi cgi: %s\n", status.message().c_str());
    return Answer(HostErrorAnswer(500, "the host is not set up; see the server's log"), -1, false);
  }
  FormFields fields;
  UploadFiles uploads(uploadDir);
  CallRequest call;
  RequestContext context;
  std::string message;
  int refused = 0;
  if (!ReadCaller(stateDir, &context, &call.user)) {
    refused = 400;
    message = "REMOTE_USER cannot be a user name";
  }
  // Without a user, a body past the small limit is refused before it is spooled.
  bool anonymous = !context.caller.signedIn;
  if (refused == 0) {
    refused = ReadCgiFields(anonymous ? std::min(bodyLimit, kAnonymousBodyLimit) : bodyLimit,
                            &fields, &uploads, &message);
    if (refused == 413 && anonymous) {
      refused = 401;
      message = "sign in first: the request body is too large without a user";
    }
  }
  if (refused == 0 && !BuildCallRequest(fields, uploads.files(), &call, &message)) refused = 400;
  if (refused == 0) {
    const char* method = getenv("REQUEST_METHOD");
    const char* proof = getenv("HTTP_X_CSRF_TOKEN");
    context.post = method != nullptr && strcmp(method, "POST") == 0;
    context.proven = proof != nullptr && *proof != '\0';
    refused = CheckCall(modules, call, context, &message);
  }
  if (refused != 0) return Answer(HostErrorAnswer(refused, message), -1, false);
  UniqueFd output(OpenAnonymousFile(tmpDir));
  if (!output.valid()) {
    return Answer(HostErrorAnswer(500, std::string("no output file: ") + strerror(errno)), -1,
                  false);
  }
  CallAnswer answer = RunCall(modules, call, output.get());
  return Answer(answer, output.get(), HasParam(call, kVersionParam));
}

}  // namespace

int CommandCgi(const CommandArgs& args) {
  CommandLine line("cgi", "--state DIR [--modules DIR] [--body-limit MIB]",
                   "Answers one API request as a CGI/1.1 program (REQUEST_METHOD, QUERY_STRING,\n"
                   "CONTENT_TYPE, CONTENT_LENGTH, the body on standard input; the caller from\n"
                   "REMOTE_USER). README.md shows how to run it behind lighttpd.");
  line.Value("modules", "DIR", "load the modules of DIR instead of the built ones")
      .Value("body-limit", "MIB", "largest request body, else 413 (default 32)");
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  std::string state;
  Status status = line.State(&state);
  if (!status.ok()) return line.UsageError(status.message());
  long long limit = atoll(line.Get("body-limit", "32").c_str());
  if (limit < 1 || limit > 4096) return line.UsageError("--body-limit takes 1 to 4096");
  return RunCgi(state, line.Get("modules", DefaultModuleDir()), static_cast<size_t>(limit) << 20);
}
