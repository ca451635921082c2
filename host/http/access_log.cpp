// Writing access log lines without making the HTTP threads wait for each other.
#include "http/access_log.h"

#include "fd_io.h"
#include "front/form_fields.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

// The local time to the second as the log shows it. A thread keeps the text of
// the second it last logged: localtime_r takes a lock that every HTTP thread
// would otherwise queue on for every request.
const char* LogTime() {
  thread_local time_t shown = -1;
  thread_local char text[32];
  time_t now = time(nullptr);
  if (now != shown) {
    tm parts;
    localtime_r(&now, &parts);
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    shown = now;
  }
  return text;
}

}  // namespace

std::string LoggedTarget(const std::string& target) {
  size_t query = target.find('?');
  std::string line = target.substr(0, query);
  if (query == std::string::npos) return line;
  char separator = '?';
  for (const std::string& name : EncodedFieldNames(target.substr(query + 1))) {
    if (name.empty()) continue;
    line += separator + name;
    separator = '&';
  }
  return line;
}

void AccessLog::Add(const HttpRequest& request, int status, long long bytes, const char* user,
                    std::chrono::steady_clock::duration elapsed) {
  double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
  std::string target = LoggedTarget(request.target);
  auto print = [&](char* out, size_t size) {
    return snprintf(out, size, "%s %s %s \"%s %s\" %d %lld %.1fms\n", LogTime(),
                    request.address.c_str(), user != nullptr ? user : "-",
                    request.method.c_str(), target.c_str(), status, bytes, milliseconds);
  };
  char small[512];
  int length = print(small, sizeof small);
  if (length < 0) return;
  std::string large;
  if (static_cast<size_t>(length) >= sizeof small) {
    large.resize(static_cast<size_t>(length) + 1);
    print(&large[0], large.size());
    large.pop_back();  // the NUL that snprintf wrote
  }
  if (lines_.size() + static_cast<size_t>(length) > PIPE_BUF) Flush();
  lines_.append(large.empty() ? small : large.data(), static_cast<size_t>(length));
}

// write(2) rather than stdio: stdio holds its stream lock across the system
// call, so the HTTP threads would write their lines one after another. A write
// of at most PIPE_BUF bytes is never mixed with another's in a pipe.
void AccessLog::Flush() {
  if (lines_.empty()) return;
  WriteAll(STDERR_FILENO, lines_.data(), lines_.size());
  lines_.clear();
}
