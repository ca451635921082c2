// An answer's head is made as one string, so that it goes out in the same write
// as a body in memory.
#include "http/reply_head.h"

#include <boost/beast/http/status.hpp>

#include <ctime>

namespace {

// The Date line's text changes once a second; each thread keeps its own.
const std::string& DateLine() {
  thread_local time_t shown = 0;
  thread_local std::string line;
  time_t now = time(nullptr);
  if (now != shown) {
    tm utc;
    gmtime_r(&now, &utc);
    char text[64];
    strftime(text, sizeof text, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &utc);
    line = text;
    shown = now;
  }
  return line;
}

}  // namespace

bool StatusHasBody(int status) { return status >= 200 && status != 204 && status != 304; }

std::string ReplyHead(const HttpReply& reply, ReplyFraming framing) {
  namespace http = boost::beast::http;
  std::string head;
  head.reserve(256);
  head += "HTTP/1.1 ";
  head += std::to_string(reply.status);
  head += ' ';
  head += http::obsolete_reason(http::int_to_status(static_cast<unsigned>(reply.status))).to_string();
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
  return head;
}
