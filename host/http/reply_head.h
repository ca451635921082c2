// The head of an answer of `serve` as it goes on the wire: the status line, the
// reply's own header lines, and the lines that the front writes itself
// (Content-Length for a status that has a body, Date, and Connection when it
// differs from HTTP/1.1's default or the client's).
#pragma once

#include "http/http_reply.h"

#include <ctime>
#include <string>

struct ReplyFraming {
  bool keepAlive = true;  // the connection takes another request after this one
  bool http10 = false;    // the request came as HTTP/1.0
};

// Whether an answer of `status` carries a body: a 1xx, 204 or 304 never does,
// and gives no Content-Length either.
bool StatusHasBody(int status);

// `when` as HTTP dates are written: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(time_t when);

// Appends the head of `reply` to `out`; a connection passes the same string for
// each of its replies, so that it keeps its memory.
void AppendReplyHead(const HttpReply& reply, ReplyFraming framing, std::string* out);
