// Building the answers of `serve`.
#include "http/http_reply.h"

#include "call/host_error.h"
#include "front/answer_head.h"
#include "webapi.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

HttpReply JsonReply(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json"},
                   {"Cache-Control", "no-store"},
                   {"X-Content-Type-Options", "nosniff"}};
  reply.body = std::move(body);
  return reply;
}

}  // namespace

HttpReply HostErrorReply(int status, const std::string& message) {
  // Only the body of the host error is taken; the status and headers are set by JsonReply.
  return JsonReply(status, HostErrorAnswer(status, message).body);
}

HttpReply HostErrorReply(const Status& refusal) {
  return HostErrorReply(refusal.httpStatus(), refusal.message());
}

HttpReply HostErrorThenClose(const Status& refusal) {
  HttpReply reply = HostErrorReply(refusal);
  // HttpConnection::Reply adds this to closeAfter_, so Replied lingers and closes instead of
  // starting the next request.
  reply.close = true;
  return reply;
}

HttpReply SuccessReply(const Json::Value& data) { return JsonReply(200, VEXO::SuccessEnvelope(data)); }

HttpReply CallReply(CallAnswer answer, UniqueFd body, bool versionedUrl) {
  // Runs before the body is moved out of `answer` below, since it is given the whole answer.
  AnswerHead head = MakeAnswerHead(answer, versionedUrl);
  HttpReply reply;
  reply.status = head.status;
  reply.headers.reserve(head.headers.size() + 1);
  if (!head.contentType.empty()) reply.headers.emplace_back("Content-Type", std::move(head.contentType));
  std::move(head.headers.begin(), head.headers.end(), std::back_inserter(reply.headers));
  // With bodyOffset 100 and bodyLength 50, the reply sends 50 bytes of the file from byte 100.
  // With bodyLength 0 the file is not attached, so BodySize falls back to the empty `body` and
  // gives 0.
  if (!answer.bodyInOutput) {
    reply.body = std::move(answer.body);
  } else if (answer.bodyLength > 0) {
    reply.file = std::move(body);
    reply.fileOffset = answer.bodyOffset;
    reply.fileLength = answer.bodyLength;
  }
  return reply;
}
