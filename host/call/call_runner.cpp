// Runs one call. The module may write its answer to standard output itself, so
// fd 1 is pointed at the call's output file while the handler runs and put back
// afterwards, whatever the handler did. A download can instead be taken as the
// opened file, so that the front end sends it without a copy.
#include "call/call_runner.h"

#include "call/host_error.h"
#include "call/module_output.h"
#include "download_sink.h"
#include "fd_io.h"
#include "preference_dir.h"
#include "qlibc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace {

// Points standard output at a file for the life of the object; a caller whose
// standard output is the file already (a worker's) costs nothing but the flush.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) {
    std::fflush(stdout);
    if (fd == STDOUT_FILENO) {
      ok_ = true;
      return;
    }
    saved_.Reset(dup(STDOUT_FILENO));
    ok_ = saved_.valid() && dup2(fd, STDOUT_FILENO) >= 0;
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    if (saved_.valid()) dup2(saved_.get(), STDOUT_FILENO);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;
  bool ok() const { return ok_; }

 private:
  UniqueFd saved_;
  bool ok_ = false;
};

// The sink of one call: keeps the module's download as an open file, unless the
// output already holds something the module wrote, since the download then
// follows that, as it would on standard output.
class DownloadTaker {
 public:
  explicit DownloadTaker(int outputFd) : outputFd_(outputFd) {}

  bool Take(const VEXO::DownloadFile& file) {
    if (taken_.valid() || spilled_) return false;
    struct stat output;
    if (fstat(outputFd_, &output) != 0) return false;
    if (output.st_size == 0) {
      taken_.Reset(file.fd);
      file_ = file;
      return true;
    }
    std::string head;
    for (const auto& line : file.headers) head += line.first + ": " + line.second + "\r\n";
    head += "\r\n";
    if (!WriteAll(outputFd_, head.data(), head.size()) ||
        !SendRange(file.fd, static_cast<off_t>(file.offset), static_cast<off_t>(file.length),
                   outputFd_)) {
      return false;
    }
    close(file.fd);
    spilled_ = true;
    return true;
  }

  bool taken() const { return taken_.valid(); }

  // The answer of the download taken, whose file goes to `download`.
  CallAnswer Answer(UniqueFd* download) {
    CallAnswer answer;
    answer.headers = file_.headers;
    answer.success = true;
    answer.bodyInOutput = true;
    answer.bodyOffset = file_.offset;
    answer.bodyLength = file_.length;
    *download = std::move(taken_);
    return answer;
  }

 private:
  int outputFd_;
  UniqueFd taken_;
  VEXO::DownloadFile file_;
  bool spilled_ = false;
};

// Calls the handler with standard output on `outputFd`. Empty on success, else
// why the call failed.
std::string CallHandler(APIHandler handler, VEXO::APIRequest* request,
                        VEXO::APIResponse* response, int outputFd) {
  StdoutRedirect redirect(outputFd);
  if (!redirect.ok()) return std::string("cannot capture the output: ") + std::strerror(errno);
  try {
    handler(request, response);
  } catch (const std::exception& error) {
    return std::string("the module failed: ") + error.what();
  } catch (...) {
    return "the module failed: an unknown exception";
  }
  return "";
}

CallObserver& Observer() {
  static CallObserver observer;
  return observer;
}

}  // namespace

VEXO::APIRequest ModuleRequestOf(const CallRequest& request) {
  VEXO::APIRequest moduleRequest(request.user, ImageSelectorUtils::PreferenceDirOf(request.user));
  for (const auto& param : request.params) {
    if (!IsTmpParamName(param.first)) moduleRequest.SetParam(param.first, param.second);
  }
  for (const CallRequest::File& file : request.files) {
    moduleRequest.AddFile(file.field, file.fileName, file.tmpPath);
  }
  return moduleRequest;
}

void SetCallObserver(CallObserver observer) { Observer() = std::move(observer); }

CallAnswer RunCall(const ModuleSet& modules, const CallRequest& request, int outputFd,
                   UniqueFd* download) {
  APIHandler handler = nullptr;
  ModuleSet::Lookup lookup = modules.Find(request.api, request.version, request.method, &handler);
  if (lookup != ModuleSet::Lookup::kFound) return HostErrorAnswer(404, LookupFailure(lookup));

  // The name becomes a folder path (the preference directory): the one place
  // that every front end passes through refuses a name that would leave it.
  if (std::optional<CallAnswer> refusal = UserNameRefusal(request)) return *refusal;
  VEXO::APIRequest moduleRequest = ModuleRequestOf(request);
  VEXO::APIResponse response;
  DownloadTaker taker(outputFd);
  std::string failure;
  {
    std::optional<VEXO::DownloadSinkScope> sink;
    if (download != nullptr) {
      sink.emplace([&taker](const VEXO::DownloadFile& file) { return taker.Take(file); });
    }
    QLIBCCallCacheBegin();
    failure = CallHandler(handler, &moduleRequest, &response, outputFd);
    QLIBCCallCacheEnd();
  }
  if (!failure.empty()) return HostErrorAnswer(500, failure);

  CallAnswer answer;
  if (!response.IsOutputEnabled() && taker.taken()) {
    answer = taker.Answer(download);
  } else if (!response.IsOutputEnabled()) {
    ParseModuleOutput(outputFd, &answer);
    answer.success = answer.bodyInOutput && answer.status == 200;
  } else if (!response.IsAnswered()) {
    answer = HostErrorAnswer(500, "the module ended the call without an answer");
  } else {
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body = response.EnvelopeJson();
    answer.success = response.IsSuccess();
  }
  if (Observer()) Observer()(request, answer);
  return answer;
}
