// The CGI front's reading of a request: the caller from the environment and the
// fields from QUERY_STRING and standard input. An input is lines NAME=VALUE
// (%XX escapes) up to an empty line, then the bytes on standard input. The
// names are the CGI variables REQUEST_METHOD, CONTENT_LENGTH, CONTENT_TYPE,
// QUERY_STRING, REMOTE_USER, HTTP_X_CSRF_TOKEN (set; the others are unset),
// and LIMIT, the body limit (default 1000). Standard input is a pipe whose
// writer is closed, holding the bytes, so that a read past them ends at once.
// - The caller: anonymous ("guest") without REMOTE_USER, 400 for a name that
//   cannot be a user's, else signed in, an administrator only as "admin" (the
//   one administrator of the harness's user store); POST and the proof exactly
//   as the variables say.
// - A bad CONTENT_LENGTH is a 400; a length over 64 KiB without a user a 401,
//   over the limit a 413, neither reading a byte; a length over what comes a
//   400 (never a wait); otherwise no byte past the length is read, and the
//   verdict and fields are those of the body reader fed that many bytes whole.
// - A request that is not a POST reads nothing and has the query's fields.
// - Every upload file is gone once its owner is.
#include "cgi/cgi_request.h"
#include "front/request_body.h"
#include "fuzz_harness.h"
#include "fuzz_input.h"
#include "fuzz_scratch.h"
#include "preference_dir.h"
#include "state/user_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>

namespace {

const char* const kVariables[] = {"REQUEST_METHOD", "CONTENT_LENGTH",     "CONTENT_TYPE",
                                  "QUERY_STRING",   "REMOTE_USER",        "HTTP_X_CSRF_TOKEN"};

std::string gState;
std::string gUploadDir;

using Variables = std::map<std::string, std::string>;

std::string Get(const Variables& variables, const char* name) {
  auto found = variables.find(name);
  return found != variables.end() ? found->second : "";
}

// Digits only, within unsigned long long.
bool ModelLength(const std::string& text, unsigned long long* length) {
  if (text.empty()) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (ULLONG_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *length = value;
  return true;
}

// Standard input from a pipe that holds `bytes` (cut to what the pipe can
// hold) and whose writer is closed; the bytes it holds.
std::string StdinFrom(const std::string& bytes) {
  int ends[2];
  FUZZ_CHECK(pipe2(ends, O_CLOEXEC) == 0, "no pipe");
  int room = fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  if (room < 0) room = fcntl(ends[1], F_GETPIPE_SZ);
  std::string held = bytes.substr(0, static_cast<size_t>(room));
  FUZZ_CHECK(write(ends[1], held.data(), held.size()) == static_cast<ssize_t>(held.size()),
             "cannot fill the pipe");
  close(ends[1]);
  FUZZ_CHECK(dup2(ends[0], STDIN_FILENO) == STDIN_FILENO, "no standard input");
  close(ends[0]);
  return held;
}

// What is left on standard input: the pipe's writer is gone, so this ends.
std::string RestOfStdin() {
  std::string rest;
  char buffer[4096];
  ssize_t got;
  while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
    rest.append(buffer, static_cast<size_t>(got));
  }
  return rest;
}

void CheckCaller(const Variables& variables, const Status& status,
                 const RequestContext& context, const std::string& user) {
  const std::string remote = Get(variables, "REMOTE_USER");
  if (!remote.empty() && !ImageSelectorUtils::IsSafeUserName(remote)) {
    FUZZ_CHECK(status.httpStatus() == 400, "REMOTE_USER [%s] gives %d", remote.c_str(),
               status.httpStatus());
    return;
  }
  FUZZ_CHECK(status.ok(), "REMOTE_USER [%s] is refused: %s", remote.c_str(),
             status.message().c_str());
  FUZZ_CHECK(user == (remote.empty() ? std::string(kAnonymousUser) : remote) &&
                 context.caller.signedIn == !remote.empty() &&
                 context.caller.admin == (remote == "admin"),
             "REMOTE_USER [%s] is user [%s], signed in %d, admin %d", remote.c_str(),
             user.c_str(), context.caller.signedIn, context.caller.admin);
  FUZZ_CHECK(context.post == (Get(variables, "REQUEST_METHOD") == "POST") &&
                 context.proven == !Get(variables, "HTTP_X_CSRF_TOKEN").empty(),
             "post %d, proven %d", context.post, context.proven);
}

// The fields and verdict of the body reader given `body` whole.
Status ReadWhole(const std::string& contentType, size_t limit, const std::string& body,
                 FormFields* fields) {
  UploadFiles uploads(gUploadDir);
  RequestBody reader(contentType, limit, fields, &uploads);
  bool taken = reader.Take(body.data(), body.size());
  return reader.Finish(taken);
}

void CheckFields(const Variables& variables, const Caller& caller, size_t limit,
                 const std::string& held) {
  FormFields fields;
  Status status = Status::Ok();
  {
    UploadFiles uploads(gUploadDir);
    status = ReadCgiFields(caller, limit, &fields, &uploads);
  }
  const std::string rest = RestOfStdin();
  FormFields expected;
  AddUrlEncodedFields(Get(variables, "QUERY_STRING"), &expected);

  unsigned long long length = 0;
  const std::string lengthText = Get(variables, "CONTENT_LENGTH");
  int refusal = 0;  // the status that comes before any byte is read
  if (Get(variables, "REQUEST_METHOD") != "POST") {
    refusal = 200;
  } else if (!lengthText.empty() && !ModelLength(lengthText, &length)) {
    refusal = 400;
  } else if (!caller.signedIn && length > kAnonymousBodyLimit) {
    refusal = 401;
  } else if (length > limit) {
    refusal = 413;
  }
  if (refusal != 0) {
    FUZZ_CHECK((refusal == 200 ? status.ok() : status.httpStatus() == refusal) && rest == held,
               "expected %d and nothing read; got %d (%s), %zu of %zu bytes read", refusal,
               status.httpStatus(), status.message().c_str(), held.size() - rest.size(),
               held.size());
    if (status.ok()) FUZZ_CHECK(fields == expected, "fields besides the query's");
    return;
  }
  FUZZ_CHECK(held.size() - rest.size() <= length, "%zu bytes read of a body of %llu",
             held.size() - rest.size(), length);
  if (held.size() < length) {
    FUZZ_CHECK(status.httpStatus() == 400, "a body of %zu bytes for a length of %llu gives %d",
               held.size(), length, status.httpStatus());
    return;
  }
  Status whole = ReadWhole(Get(variables, "CONTENT_TYPE"), limit, held.substr(0, length),
                           &expected);
  FUZZ_CHECK(status.httpStatus() == whole.httpStatus() && (!status.ok() || fields == expected),
             "%d (%s) where the body reader says %d (%s)", status.httpStatus(),
             status.message().c_str(), whole.httpStatus(), whole.message().c_str());
  if (status.ok()) {
    FUZZ_CHECK(rest.size() == held.size() - length, "the body was not read to its length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gState = MakeFuzzScratch("vexo-fuzz-cgi-");
  gUploadDir = gState + "/uploads";
  FUZZ_CHECK(mkdir(gUploadDir.c_str(), 0700) == 0, "no upload folder");
  for (const char* name : {"admin", "alice"}) {
    Status added = UserStore(gState).Add(name, "password", std::string(name) == "admin");
    FUZZ_CHECK(added.ok(), "%s", added.message().c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  Variables variables;
  size_t limit = 1000;
  for (std::string line = TakeLine(&text); !line.empty(); line = TakeLine(&text)) {
    size_t equals = line.find('=');
    std::string name = line.substr(0, equals);
    // The environment ends a value at its first zero byte.
    std::string value = PercentDecode(equals == std::string::npos ? "" : line.substr(equals + 1));
    value = value.substr(0, value.find('\0'));
    if (name == "LIMIT") {
      limit = std::strtoul(value.c_str(), nullptr, 10) % (1u << 20);
    } else {
      variables[name] = value;
    }
  }
  for (const char* name : kVariables) {
    auto found = variables.find(name);
    if (found != variables.end()) {
      setenv(name, found->second.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  const std::string held = StdinFrom(text);

  RequestContext context;
  std::string user;
  Status caller = ReadCgiCaller(gState, &context, &user);
  CheckCaller(variables, caller, context, user);
  if (caller.ok()) CheckFields(variables, context.caller, limit, held);
  FUZZ_CHECK(FilesIn(gUploadDir) == 0, "upload files left behind");
  return 0;
}
