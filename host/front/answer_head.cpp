// The head of an API call's answer, shared by the HTTP server and the CGI front end.
#include "front/answer_head.h"

#include "call/http_status.h"

#include <strings.h>

const char* const kVersionParam = "seq";
const char* const kSandboxPolicy = "sandbox";

namespace {

constexpr const char* kJsonType = "application/json";

bool IsDownload(const CallAnswer& answer) {
  return answer.bodyInOutput && answer.status == 200;
}

}  // namespace

AnswerHead MakeAnswerHead(const CallAnswer& answer, bool versionedUrl) {
  AnswerHead head;
  head.status = answer.status;
  // The host's own phrase for the statuses it knows, whatever a module wrote.
  head.reason = ReasonPhrase(answer.status);
  if (head.reason.empty()) head.reason = answer.reason;
  head.headers.reserve(answer.headers.size() + 3);
  for (const auto& header : answer.headers) {
    if (strcasecmp(header.first.c_str(), "Content-Type") == 0) {
      head.contentType = header.second;
    } else if (strcasecmp(header.first.c_str(), "Content-Length") != 0 &&
               strcasecmp(header.first.c_str(), "X-Content-Type-Options") != 0 &&
               strcasecmp(header.first.c_str(), "Content-Security-Policy") != 0) {
      head.headers.push_back(header);
    }
  }
  bool hasBody = answer.bodyInOutput ? answer.bodyLength > 0 : !answer.body.empty();
  if (head.contentType.empty() && hasBody) {
    head.contentType = answer.bodyInOutput ? "application/octet-stream" : kJsonType;
  }
  const char* cache = "no-store";
  if (IsDownload(answer)) cache = versionedUrl ? "private, max-age=86400" : "no-cache";
  head.headers.emplace_back("Cache-Control", cache);
  head.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // A download is an image stored as the client sent it, which may be a page
  // as well: opened on its own, it runs nothing.
  if (IsDownload(answer)) head.headers.emplace_back("Content-Security-Policy", kSandboxPolicy);
  return head;
}
