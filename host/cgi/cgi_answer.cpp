// A CGI answer is the answer head of every front end as header lines.
#include "cgi/cgi_answer.h"

#include "call/answer_output.h"
#include "front/answer_head.h"

#include <unistd.h>

#include <cstdio>

// Turns a call's answer into CGI output: MakeAnswerHead decides the head, which is copied into a
// body-less CallAnswer for CgiHeaderText, and the body follows only if the head was written.
Status WriteCgiAnswer(const CallAnswer& answer, int outputFd, bool versionedUrl) {
  AnswerHead head = MakeAnswerHead(answer, versionedUrl);
  CallAnswer out;
  out.status = head.status;
  out.reason = head.reason;
  if (!head.contentType.empty()) out.headers.emplace_back("Content-Type", head.contentType);
  long long length = answer.bodyInOutput ? answer.bodyLength : static_cast<long long>(answer.body.size());
  out.headers.emplace_back("Content-Length", std::to_string(length));
  out.headers.insert(out.headers.end(), head.headers.begin(), head.headers.end());
  // Text still in stdio's buffer must go out first, since the answer is written straight to the
  // descriptor.
  fflush(stdout);
  Status status = WriteText(STDOUT_FILENO, CgiHeaderText(out));
  if (status.ok()) status = WriteBody(answer, outputFd, STDOUT_FILENO);
  return status;
}
