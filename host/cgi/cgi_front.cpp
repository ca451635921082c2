// Reading a CGI request and writing its answer. The body is spooled into a
// nameless file and mapped, so an upload never sits whole in our memory.
#include "cgi/cgi_front.h"

#include "fd_io.h"
#include "front/cgi_multipart.h"
#include "front/http_answer.h"

#include <strings.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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
  UniqueFd fd(open(spoolDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd.valid()) failure->Record("cannot make a file in " + spoolDir);
  if (!fd.valid() || !Spool(length, fd.get(), spoolDir, failure)) return false;
  void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (map == MAP_FAILED) return false;
  bool ok = use(static_cast<const char*>(map), length);
  munmap(map, length);
  return ok;
}

}  // namespace

int ReadCgiFields(size_t bodyLimit, FormFields* fields, UploadFiles* uploads,
                  std::string* message) {
  AddUrlEncodedFields(Env("QUERY_STRING"), fields);
  if (Env("REQUEST_METHOD") != "POST") return 0;
  std::string lengthText = Env("CONTENT_LENGTH");
  char* end = nullptr;
  unsigned long long length = strtoull(lengthText.c_str(), &end, 10);
  if (lengthText.empty()) length = 0;
  else if (*end != '\0') {
    *message = "bad CONTENT_LENGTH";
    return 400;
  }
  if (length > bodyLimit) {
    *message = "the request body is too large";
    return 413;
  }
  // An empty body has no fields, whatever its type says.
  if (length == 0) return 0;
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
    *message = failure.message();
    return failure.status();
  }
  if (!ok) {
    *message = "the request body could not be read";
    return 400;
  }
  return 0;
}

bool WriteCgiAnswer(const CallAnswer& answer, int outputFd, bool versionedUrl) {
  AnswerHead head = MakeAnswerHead(answer, versionedUrl);
  CallAnswer out;
  out.status = head.status;
  out.reason = head.reason;
  if (!head.contentType.empty()) out.headers.emplace_back("Content-Type", head.contentType);
  long long length = answer.bodyInOutput ? answer.bodyLength : static_cast<long long>(answer.body.size());
  out.headers.emplace_back("Content-Length", std::to_string(length));
  out.headers.insert(out.headers.end(), head.headers.begin(), head.headers.end());
  fflush(stdout);
  return WriteText(STDOUT_FILENO, CgiHeaderText(out)).ok() &&
         WriteBody(answer, outputFd, STDOUT_FILENO).ok();
}
