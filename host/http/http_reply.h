// The answers of `serve`, whatever the HTTP engine: the host's own errors, JSON
// data, and an API call's answer with its body sent from a file where it is in
// one.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "unique_fd.h"

#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

struct HttpReply {
  int status = 200;
  // Every header line but Content-Length and Date, which the engine writes.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: `body`, or with `file` open, the fileLength bytes of it from
  // fileOffset, which the engine sends from the file unread.
  std::string body;
  UniqueFd file;
  long long fileOffset = 0;
  long long fileLength = 0;
  // The connection ends once this is sent, so that nothing more that the
  // client sent on it (the rest of a body that was not read) is taken for a
  // request.
  bool close = false;

  long long BodySize() const { return file.valid() ? fileLength : static_cast<long long>(body.size()); }
};

// {"success":false,"error":{"code":STATUS,"message":MESSAGE}} with that status.
HttpReply HostErrorReply(int status, const std::string& message);
// The same for a status that Status::Http made.
HttpReply HostErrorReply(const Status& refusal);
// HostErrorReply, and the connection ends once it is sent.
HttpReply HostErrorThenClose(const Status& refusal);
// {"success":true,"data":DATA} with status 200.
HttpReply SuccessReply(const Json::Value& data);
// The call's answer as MakeAnswerHead describes it; a body in a file is sent
// from `body`, the file that came with the answer.
HttpReply CallReply(CallAnswer answer, UniqueFd body, bool versionedUrl);
