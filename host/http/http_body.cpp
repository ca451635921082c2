// Feeding httplib's content reader to the front ends' body reader.
#include "http/http_body.h"

#include "base/number.h"
#include "front/access_rules.h"
#include "front/request_body.h"
#include "http/request_target.h"

#include <climits>
#include <string>

namespace {

// The announced Content-Length: 0 when there is none. False when it is not a
// number.
bool ContentLength(const httplib::Request& request, unsigned long long* length) {
  *length = 0;
  return !request.has_header("Content-Length") ||
         ReadNumber(request.get_header_value("Content-Length"), 0ull, ULLONG_MAX, length);
}

Status BadLength() { return Status::Http(400, "the Content-Length is not a number"); }

}  // namespace

bool HasBody(const httplib::Request& request) {
  unsigned long long length = 0;
  return !ContentLength(request, &length) || length > 0 || request.has_header("Transfer-Encoding");
}

Status ReadRequestFields(const httplib::Request& request, const httplib::ContentReader& reader,
                         size_t limit, FormFields* fields, UploadFiles* uploads) {
  ReadQueryFields(request, fields);
  unsigned long long length = 0;
  if (!ContentLength(request, &length)) return BadLength();
  if (length > limit) return Status::Http(413, "the request body is too large");
  if (!HasBody(request)) return Status::Ok();
  RequestBody body(request.get_header_value("Content-Type"), limit, fields, uploads);
  // httplib parses a multipart body with a parser of its own before a reader
  // sees it. Without its Content-Type the body reaches ours as it came.
  const_cast<httplib::Request&>(request).headers.erase("Content-Type");
  bool ended = reader([&](const char* data, size_t size) { return body.Take(data, size); });
  return body.Finish(ended);
}

Status AnonymousBodyRefusal(const httplib::Request& request) {
  unsigned long long length = 0;
  if (!ContentLength(request, &length)) return BadLength();
  if (length == 0 && !request.has_header("Transfer-Encoding")) return Status::Ok();
  bool api = DecodedPath(request) == "/api";
  if (request.has_header("Transfer-Encoding")) {
    return api ? Status::Http(401, "sign in first: the request body is too large")
               : Status::Http(411, "a request body without a session needs a length");
  }
  if (length > kAnonymousBodyLimit) {
    return api ? Status::Http(401, "sign in first: the request body is too large")
               : Status::Http(413, "the request body is too large without a session");
  }
  return Status::Ok();
}
