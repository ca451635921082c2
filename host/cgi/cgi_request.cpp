// Reading a CGI request. The body is read from standard input as it comes, by
// the front ends' one body reader.
#include "cgi/cgi_request.h"

#include "base/number.h"
#include "front/request_body.h"
#include "preference_dir.h"
#include "state/user_store.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

// Feeds `length` bytes of standard input to `body`; false when they do not all
// come, or the body says to stop.
bool Feed(unsigned long long length, RequestBody* body) {
  char buffer[64 * 1024];
  while (length > 0) {
    ssize_t got = read(STDIN_FILENO, buffer, length < sizeof buffer ? length : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !body->Take(buffer, static_cast<size_t>(got))) return false;
    length -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

Status ReadCgiCaller(const std::string& stateDir, RequestContext* context, std::string* user) {
  context->post = Env("REQUEST_METHOD") == "POST";
  context->proven = !Env("HTTP_X_CSRF_TOKEN").empty();
  std::string remote = Env("REMOTE_USER");
  if (remote.empty()) {
    *user = kAnonymousUser;
    return Status::Ok();
  }
  if (!ImageSelectorUtils::IsSafeUserName(remote)) {
    return Status::Http(400, "REMOTE_USER cannot be a user name");
  }
  *user = remote;
  UserRecord record;
  context->caller.signedIn = true;
  context->caller.admin = UserStore(stateDir).Find(remote, &record) && record.admin;
  return Status::Ok();
}

Status ReadCgiFields(const Caller& caller, size_t bodyLimit, FormFields* fields,
                     UploadFiles* uploads) {
  AddUrlEncodedFields(Env("QUERY_STRING"), fields);
  if (Env("REQUEST_METHOD") != "POST") return Status::Ok();
  std::string lengthText = Env("CONTENT_LENGTH");
  unsigned long long length = 0;
  if (!lengthText.empty() && !ReadNumber(lengthText, 0ull, ULLONG_MAX, &length)) {
    return Status::Http(400, "bad CONTENT_LENGTH");
  }
  // Without a user, a body past the small limit is refused before it is read.
  if (!caller.signedIn && length > kAnonymousBodyLimit) {
    return Status::Http(401, "sign in first: the request body is too large without a user");
  }
  if (length > bodyLimit) return Status::Http(413, "the request body is too large");
  RequestBody body(Env("CONTENT_TYPE"), bodyLimit, fields, uploads);
  Status status = body.Finish(Feed(length, &body));
  if (uploads->failure().failed()) {
    fprintf(stderr, "vexo-webapi cgi: %s\n", uploads->failure().logLine().c_str());
  }
  return status;
}
