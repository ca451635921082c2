// One CGI request from start to end: the state's view, the modules, the
// request, the checks, the call and its answer. Every failure is answered, so
// that the web server always has an answer to pass on.
#include "cgi/cgi_front.h"

#include "base/anonymous_file.h"
#include "call/call_runner.h"
#include "call/host_error.h"
#include "call/module_loader.h"
#include "cgi/cgi_answer.h"
#include "cgi/cgi_request.h"
#include "front/answer_head.h"
#include "front/call_fields.h"
#include "front/upload_files.h"
#include "state/sandbox.h"
#include "state/state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

Status AnswerError(const Status& error) {
  return WriteCgiAnswer(HostErrorAnswer(error.httpStatus(), error.message()), -1, false);
}

// The state's view and the modules, and the upload folder made; a 503 or 500
// status when they cannot be had.
Status SetUp(const CgiSettings& settings, ModuleSet* modules) {
  Status status = EnterSandbox(settings.stateDir);
  if (status.unavailable()) {
    fprintf(stderr, "vexo-webapi cgi: %s\n", status.message().c_str());
    return Status::Http(503, "the state is busy; try again later");
  }
  struct stat info;
  if (status.ok() && stat(TmpDirOf(settings.stateDir).c_str(), &info) != 0) {
    status = Status::Error("the state " + settings.stateDir +
                           " is not made yet: run vexo-webapi init");
  }
  if (status.ok()) status = modules->LoadDir(settings.moduleDir);
  // A read-only state still answers the reading methods.
  if (status.ok() && !MakeUploadDir() && errno != EROFS) {
    status = Status::Error(std::string("cannot make ") + kUploadDir + ": " + strerror(errno));
  }
  if (status.ok()) return status;
  fprintf(stderr, "vexo-webapi cgi: %s\n", status.message().c_str());
  return Status::Http(500, "the host is not set up; see the server's log");
}

}  // namespace

Status AnswerCgiRequest(const CgiSettings& settings) {
  ModuleSet modules;
  Status status = SetUp(settings, &modules);
  if (!status.ok()) return AnswerError(status);
  FormFields fields;
  UploadFiles uploads(kUploadDir);
  CallRequest call;
  RequestContext context;
  status = ReadCgiCaller(settings.stateDir, &context, &call.user);
  if (status.ok()) status = ReadCgiFields(context.caller, settings.bodyLimit, &fields, &uploads);
  if (status.ok()) status = BuildCallRequest(fields, uploads.files(), &call);
  if (status.ok()) status = CheckCall(modules, call, context);
  UniqueFd output;
  if (status.ok()) status = OpenAnonymousFile(TmpDirOf(settings.stateDir), &output);
  if (!status.ok()) {
    return AnswerError(status.httpStatus() != 0 ? status : Status::Http(500, status.message()));
  }
  UniqueFd download;
  CallAnswer answer = RunCall(modules, call, output.get(), &download);
  return WriteCgiAnswer(answer, download.valid() ? download.get() : output.get(),
                        HasParam(call, kVersionParam));
}
