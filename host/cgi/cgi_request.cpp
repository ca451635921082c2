// Reading a CGI request. The body is spooled into a nameless file and mapped,
// so an upload never sits whole in our memory.
#include "cgi/cgi_request.h"

#include "base/anonymous_file.h"
#include "base/number.h"
#include "fd_io.h"
#include "front/cgi_multipart.h"
#include "preference_dir.h"
#include "state/user_store.h"

#include <strings.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

// Copies `length` bytes of standard input into `fd`; a failure to write it is
// recorded in `failure`.
bool Spool(size_t length, int fd, const std::string& spoolDir, StorageFailure* failure) {
  char buffer[64 * 1024];
  while (length > 0) {
    ssize_t got = read(STDIN_FILENO, buffer, length < sizeof buffer ? length : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (!WriteAll(fd, buffer, static_cast<size_t>(got))) {
      failure->Record("cannot write the request body into " + spoolDir);
      return false;
    }
    length -= static_cast<size_t>(got);
  }
  return true;
}

// The body of `length` bytes (more than 0), read into a mapped nameless file,
// handed to `use`.
template <typename Use>
bool WithBody(size_t length, const std::string& spoolDir, StorageFailure* failure, Use use) {
  UniqueFd fd;
  if (!OpenAnonymousFile(spoolDir, &fd).ok()) failure->Record("cannot make a file in " + spoolDir);
  if (!fd.valid() || !Spool(length, fd.get(), spoolDir, failure)) return false;
  void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (map == MAP_FAILED) return false;
  bool ok = use(static_cast<const char*>(map), length);
  munmap(map, length);
  return ok;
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
  // Without a user, a body past the small limit is refused before it is spooled.
  if (!caller.signedIn && length > kAnonymousBodyLimit) {
    return Status::Http(401, "sign in first: the request body is too large without a user");
  }
  if (length > bodyLimit) return Status::Http(413, "the request body is too large");
  // An empty body has no fields, whatever its type says.
  if (length == 0) return Status::Ok();
  std::string type = Env("CONTENT_TYPE");
  std::string boundary = MultipartBoundary(type);
  bool urlencoded = strncasecmp(type.c_str(), "application/x-www-form-urlencoded", 33) == 0;
  StorageFailure spoolFailure;
  bool ok = WithBody(static_cast<size_t>(length), uploads->dir(), &spoolFailure,
                     [&](const char* data, size_t size) {
    if (!boundary.empty()) return ParseMultipart(data, size, boundary, fields, uploads);
    if (urlencoded) AddUrlEncodedFields(std::string(data, size), fields);
    return true;
  });
  const StorageFailure& failure = spoolFailure.failed() ? spoolFailure : uploads->failure();
  if (failure.failed()) {
    fprintf(stderr, "vexo-webapi cgi: %s\n", failure.logLine().c_str());
    return Status::Http(failure.status(), failure.message());
  }
  if (!ok) return Status::Http(400, "the request body could not be read");
  return Status::Ok();
}
