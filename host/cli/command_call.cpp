// `vexo-webapi call`: one API call, its answer on standard output, for scripts
// and debugging.
#include "base/anonymous_file.h"
#include "base/temp_copy.h"
#include "call/answer_output.h"
#include "call/call_runner.h"
#include "call/module_loader.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "preference_dir.h"
#include "state/sandbox.h"
#include "state/state.h"
#include "theme/snapshot_recorder.h"
#include "unique_fd.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct FileOption {
  std::string field;
  std::string path;
};

// "NAME=VALUE" into its two parts; false without a "=" or with an empty name.
bool SplitPair(const std::string& text, std::string* name, std::string* value) {
  size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  *name = text.substr(0, equals);
  *value = text.substr(equals + 1);
  return true;
}

// The request and the files to upload from the command line; an error is bad usage.
Status ReadRequest(const CommandLine& line, CallRequest* request, std::vector<FileOption>* files) {
  const std::vector<std::string>& words = line.words();
  if (words.size() < 3) return Status::Error("give the API, its version and the method");
  request->api = words[0];
  if (!ReadVersion(words[1], &request->version)) {
    return Status::Error("the version must be a number, not \"" + words[1] + "\"");
  }
  request->method = words[2];
  for (size_t i = 3; i < words.size(); ++i) {
    std::string name, value;
    if (!SplitPair(words[i], &name, &value)) {
      return Status::Error("a parameter is NAME=VALUE, not \"" + words[i] + "\"");
    }
    request->params.emplace_back(name, value);
  }
  request->user = line.Get("user", "admin");
  if (!ImageSelectorUtils::IsSafeUserName(request->user)) {
    return Status::Error("\"" + request->user + "\" cannot be a user name");
  }
  for (const std::string& text : line.GetAll("file")) {
    FileOption file;
    if (!SplitPair(text, &file.field, &file.path) || file.path.empty()) {
      return Status::Error("--file takes FIELD=PATH, not \"" + text + "\"");
    }
    if (access(file.path.c_str(), R_OK) != 0) {
      return Status::Error("cannot read " + file.path + ": " + std::strerror(errno));
    }
    files->push_back(file);
  }
  return Status::Ok();
}

std::string FileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the call with temporary copies of the files, removed whatever happens,
// and prints the answer.
int RunAndPrint(const std::string& tmpDir, const ModuleSet& modules, CallRequest request,
                const std::vector<FileOption>& files, bool include) {
  // A reader that goes away early (`| head`) makes the write fail instead of
  // killing the process, so that the temporary copies are still removed.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<TempCopy> copies(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Status status = copies[i].Make(tmpDir, files[i].path);
    if (!status.ok()) {
      std::fprintf(stderr, "vexo-webapi call: %s\n", status.message().c_str());
      return kExitFailure;
    }
    request.files.push_back({files[i].field, FileName(files[i].path), copies[i].path()});
  }
  UniqueFd output;
  Status opened = OpenAnonymousFile(tmpDir, &output);
  if (!opened.ok()) {
    std::fprintf(stderr, "vexo-webapi call: no output file: %s\n", opened.message().c_str());
    return kExitFailure;
  }
  UniqueFd download;
  CallAnswer answer = RunCall(modules, request, output.get(), &download);
  std::fflush(stdout);
  Status status = WriteText(STDOUT_FILENO, include ? CgiHeaderText(answer) : "");
  if (status.ok()) {
    status = WriteBody(answer, download.valid() ? download.get() : output.get(), STDOUT_FILENO);
  }
  if (status.ok() && !answer.bodyInOutput && !answer.body.empty()) {
    status = WriteText(STDOUT_FILENO, "\n");
  }
  if (!status.ok()) {
    std::fprintf(stderr, "vexo-webapi call: %s\n", status.message().c_str());
    return kExitFailure;
  }
  return answer.success ? kExitOk : kExitFailure;
}

}  // namespace

int CommandCall(const CommandArgs& args) {
  CommandLine line("call",
                   "--state DIR [--user NAME] [--include] [--modules DIR] API VERSION METHOD "
                   "[NAME=VALUE ...] [--file FIELD=PATH ...]",
                   "Runs one call of a module's API as NAME (admin by default) and prints the\n"
                   "answer's body: the JSON envelope, or a download's bytes. --file FIELD=PATH\n"
                   "uploads PATH as the field FIELD. Exits 0 on success or a download, 1 on an\n"
                   "error answer or a 404, 2 on bad usage.");
  line.Value("user", "NAME", "the signed-in user making the call (default admin)")
      .Flag("include", "print the answer's CGI header lines and a blank line first")
      .Value("modules", "DIR", "load the modules of DIR instead of the built ones")
      .Value("file", "FIELD=PATH", "upload PATH as the file field FIELD (may be repeated)", true);
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  std::string state;
  CallRequest request;
  std::vector<FileOption> files;
  Status status = line.State(&state);
  if (status.ok()) status = ReadRequest(line, &request, &files);
  if (!status.ok()) return line.UsageError(status.message());

  status = OpenState(state, nullptr);
  ModuleSet modules;
  if (status.ok()) status = modules.LoadDir(line.Get("modules", DefaultModuleDir()));
  if (!status.ok()) {
    std::fprintf(stderr, "vexo-webapi call: %s\n", status.message().c_str());
    return kExitFailure;
  }
  RecordLookAfterSets(state);
  int exitStatus = RunAndPrint(TmpDirOf(state), modules, request, files, line.Has("include"));
  // Unmounting now removes this process's overlay work folders, so that
  // nothing of the view is left behind; a failure changes nothing of the answer.
  LeaveSandbox();
  return exitStatus;
}
