// An answer's head is made as one string, so that it goes out in the same write
// as a body in memory.
#include "http/reply_head.h"

#include "call/http_status.h"

#include <ctime>

namespace {

// The Date line's text changes once a second; each thread keeps its own.
const std::string& DateLine() {
  thread_local time_t shown = 0;
  thread_local std::string line;
  time_t now = time(nullptr);
  if (now != shown) {
    line = "Date: " + HttpDate(now) + "\r\n";
    shown = now;
  }
  return line;
}

}  // namespace

std::string HttpDate(time_t when) {
  char text[64];
  tm parts;
  gmtime_r(&when, &parts);
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

bool StatusHasBody(int status) { return status >= 200 && status != 204 && status != 304; }

void AppendReplyHead(const HttpReply& reply, ReplyFraming framing, std::string* out) {
  std::string& head = *out;
  head += "HTTP/1.1 ";
  head += std::to_string(reply.status);
  head += ' ';
  head += ReasonPhrase(reply.status);
  head += "\r\n";
  for (const auto& [name, value] : reply.headers) {
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  if (StatusHasBody(reply.status)) {
    head += "Content-Length: ";
    head += std::to_string(reply.BodySize());
    head += "\r\n";
  }
  head += DateLine();
  if (!framing.keepAlive) {
    head += "Connection: close\r\n";
  } else if (framing.http10) {
    head += "Connection: keep-alive\r\n";
  }
  head += "\r\n";
}
