// Writing access log lines without making the HTTP threads wait for each other.
#include "http/access_log.h"

#include "fd_io.h"
#include "front/form_fields.h"

#include <limits.h>
#include <unistd.h>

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

// Put together piece by piece: snprintf's parsing of its format and printing of
// a double were a good part of a small answer's cost.
void AccessLog::Add(const HttpRequest& request, int status, long long bytes, const char* user,
                    std::chrono::steady_clock::duration elapsed) {
  long long microseconds = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  long long tenths = (microseconds + 50) / 100;  // of a millisecond, rounded
  line_.clear();  // keeps its memory from the line before
  line_.append(LogTime()).append(" ").append(request.address).append(" ");
  line_.append(user != nullptr ? user : "-").append(" \"").append(request.method).append(" ");
  line_.append(LoggedTarget(request.target)).append("\" ");
  line_.append(std::to_string(status)).append(" ").append(std::to_string(bytes)).append(" ");
  line_.append(std::to_string(tenths / 10)).append(".");
  line_ += static_cast<char>('0' + tenths % 10);
  line_.append("ms\n");
  if (lines_.size() + line_.size() > PIPE_BUF) Flush();
  lines_.append(line_);
}

// write(2) rather than stdio: stdio holds its stream lock across the system
// call, so the HTTP threads would write their lines one after another. A write
// of at most PIPE_BUF bytes is never mixed with another's in a pipe.
void AccessLog::Flush() {
  if (lines_.empty()) return;
  WriteAll(STDERR_FILENO, lines_.data(), lines_.size());
  lines_.clear();
}
