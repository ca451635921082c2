// One API call as the front ends hand it to the module, and its answer as they
// send it on. Plain data: `RunCall` (call_runner.h) makes answers, the front
// ends and the workers pass both around.
#pragma once

#include "base/number.h"

#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CallRequest {
  struct File {
    std::string field;     // the form field, e.g. "upload_image"
    std::string fileName;  // the file's name as the client sent it
    std::string tmpPath;   // a temporary copy of its contents, owned by the caller
  };
  std::string api;
  int version = 0;
  std::string method;
  // Text parameters as the client sent them. Any whose name ends in "_tmp" is
  // dropped: only the host names temporary files.
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<File> files;
  // A name accepted by ImageSelectorUtils::IsSafeUserName.
  std::string user;
  // A call of the host's own (host_calls.h) rather than a module's. Only the
  // HTTP routes under /host/ set it; nothing a client sends does.
  bool hostCall = false;
};

// Reads the version of a call as every front end takes it: a number from 0
// to INT_MAX by the rule of ReadNumber.
inline bool ReadVersion(std::string_view text, int* version) {
  return ReadNumber(text, 0, INT_MAX, version);
}

// One answer, CGI style. `status` is 200 for an envelope or a download, or what
// the module's own "Status:" header line says. `headers` are the other header
// lines in order (for a download: Content-Type, Content-Length, ...). The body is
// `bodyLength` bytes of the call's output file from `bodyOffset` when `bodyInOutput`, else
// `body` (the JSON envelope, or a host error).
struct CallAnswer {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // True for a success envelope, and for the module's own output with status 200
  // (a download); false for an error envelope, a host error or a 404.
  bool success = false;
  bool bodyInOutput = false;
  long long bodyOffset = 0;
  long long bodyLength = 0;
};

// Whether `name` ends in "_tmp": such parameters name the temporary copies of
// uploaded files, which only the host gives, so none that a client sends is
// kept.
inline bool IsTmpParamName(std::string_view name) {
  constexpr std::string_view kSuffix = "_tmp";
  return name.size() >= kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

// The value of the parameter `name` of `request`, or null when it has none.
inline const std::string* FindParam(const CallRequest& request, const std::string& name) {
  for (const auto& param : request.params) {
    if (param.first == name) return &param.second;
  }
  return nullptr;
}

// Gives the parameter `name` the value `value`: in its place when it has one,
// else as the last, so that a name given twice keeps its last value.
inline void SetParam(CallRequest* request, const std::string& name, const std::string& value) {
  for (auto& param : request->params) {
    if (param.first == name) {
      param.second = value;
      return;
    }
  }
  request->params.emplace_back(name, value);
}
