// Running the host's own calls, and the answers their handlers give.
#include "call/host_calls.h"

#include "call/host_error.h"
#include "webapi.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace {

// Finds and runs the handler of a host call and shapes what handlers answer. RunHostCall looks the
// handler up, refuses a bad user name, then calls it and turns a std::exception into a 500. Data
// travels as JSON in the answer's body, while a download stays in its file and the answer holds
// only offset and length.
CallAnswer DownloadAnswer(long long size, const std::string& contentType,
                          std::vector<std::pair<std::string, std::string>> headers) {
  CallAnswer answer;
  answer.headers.emplace_back("Content-Type", contentType);
  answer.headers.insert(answer.headers.end(), headers.begin(), headers.end());
  answer.success = true;
  answer.bodyInOutput = true;
  answer.bodyOffset = 0;
  answer.bodyLength = size;
  return answer;
}

}  // namespace

void HostCallTable::Add(const std::string& api, const std::string& method,
                        HostCallHandler handler) {
  // Assigning through operator[] lets a later Add replace an earlier handler, where insert would
  // keep the old one.
  handlers_[{api, method}] = std::move(handler);
}

const HostCallHandler* HostCallTable::Find(const std::string& api,
                                           const std::string& method) const {
  auto found = handlers_.find({api, method});
  // Points into the map, whose nodes stay in place when other handlers are added.
  return found != handlers_.end() ? &found->second : nullptr;
}

CallAnswer RunHostCall(const HostCallTable& table, const CallRequest& request, int outputFd,
                       UniqueFd* download) {
  const HostCallHandler* handler = table.Find(request.api, request.method);
  if (handler == nullptr) return HostErrorAnswer(404, "no such host call");
  // Handlers record the user with what they change, and may name folders by it.
  if (std::optional<CallAnswer> refusal = UserNameRefusal(request)) return *refusal;
  try {
    return (*handler)(request, outputFd, download);
  } catch (const std::exception& error) {
    return HostErrorAnswer(500, std::string("the host call failed: ") + error.what());
  }
}

CallAnswer HostDataAnswer(const Json::Value& data) {
  CallAnswer answer;
  answer.headers.emplace_back("Content-Type", "application/json");
  answer.body = VEXO::SuccessEnvelope(data);
  answer.success = true;
  return answer;
}

CallAnswer HostFailureAnswer(const Status& failure) {
  // An httpStatus of 0 means the failure carries no HTTP status, so it goes out as 500, while a
  // 404 stays 404.
  return HostErrorAnswer(failure.httpStatus() != 0 ? failure.httpStatus() : 500,
                         failure.message());
}

CallAnswer HostDataOrFailure(const Status& status, const Json::Value& data) {
  return status.ok() ? HostDataAnswer(data) : HostFailureAnswer(status);
}

CallAnswer HostFileAnswer(UniqueFd file, const std::string& contentType,
                          std::vector<std::pair<std::string, std::string>> headers,
                          UniqueFd* download) {
  struct stat info;
  // The size is taken before the file is handed over, so a failure here leaves *download
  // untouched.
  if (fstat(file.get(), &info) != 0) {
    return HostErrorAnswer(500, std::string("cannot read the file: ") + std::strerror(errno));
  }
  *download = std::move(file);
  return DownloadAnswer(info.st_size, contentType, std::move(headers));
}

CallAnswer HostOutputAnswer(int outputFd, const std::string& contentType,
                            std::vector<std::pair<std::string, std::string>> headers) {
  struct stat info;
  if (fstat(outputFd, &info) != 0) {
    return HostErrorAnswer(500, std::string("cannot read the output: ") + std::strerror(errno));
  }
  // The length is the file's size, not the write position, so the answer covers everything in
  // outputFd from offset 0.
  return DownloadAnswer(info.st_size, contentType, std::move(headers));
}
