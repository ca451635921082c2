// Reading a request's head for its body.
#include "http/http_body.h"

#include "base/number.h"
#include "front/access_rules.h"
#include "http/host_routes.h"
#include "http/request_target.h"

#include <climits>
#include <string>

namespace {

// The announced Content-Length: 0 when there is none. False when it is not a
// number.
bool ContentLength(const HttpRequest& request, unsigned long long* length) {
  *length = 0;
  const std::string* text = request.Find("Content-Length");
  // An absent header succeeds with length 0. When the header is repeated, Find gives only the
  // first line.
  return text == nullptr || ReadNumber(*text, 0ull, ULLONG_MAX, length);
}

Status BadLength() { return Status::Http(400, "the Content-Length is not a number"); }

}  // namespace

bool HasBody(const HttpRequest& request) {
  unsigned long long length = 0;
  // An unreadable length counts as a body: after "Content-Length: abc", HttpConnection::OnHead
  // ends the connection with its refusal, so that body bytes are not parsed as the next request.
  return !ContentLength(request, &length) || length > 0 || request.Has("Transfer-Encoding");
}

Status BodyRefusal(const HttpRequest& request, size_t limit) {
  unsigned long long length = 0;
  if (!ContentLength(request, &length)) return BadLength();
  // A chunked body without a Content-Length has length 0 here and passes. A length equal to
  // `limit` passes too.
  if (length > limit) return Status::Http(413, "the request body is too large");
  return Status::Ok();
}

Status AnonymousBodyRefusal(const HttpRequest& request) {
  unsigned long long length = 0;
  if (!ContentLength(request, &length)) return BadLength();
  if (length == 0 && !request.Has("Transfer-Encoding")) return Status::Ok();
  std::string path = DecodedPath(request);
  bool api = path == "/api" || IsHostPath(path);
  // Decided before the length is compared: a chunked body without a Content-Length has length 0
  // and would pass the limit below.
  if (request.Has("Transfer-Encoding")) {
    return api ? Status::Http(401, "sign in first: the request body is too large")
               : Status::Http(411, "a request body without a session needs a length");
  }
  if (length > kAnonymousBodyLimit) {
    return api ? Status::Http(401, "sign in first: the request body is too large")
               : Status::Http(413, "the request body is too large without a session");
  }
  return Status::Ok();
}
