// Catches the process's syslog calls. The fortified name is caught as well, for
// builds whose callers were compiled with _FORTIFY_SOURCE.
#include "syslog_capture.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::vector<LogLine>& Lines() {
  static std::vector<LogLine> lines;
  return lines;
}

void Record(int priority, const char* format, va_list args) {
  char text[8192];
  vsnprintf(text, sizeof(text), format, args);
  Lines().push_back({priority & 0x07, text});
}

}  // namespace

std::vector<LogLine> TakeLogLines() {
  std::vector<LogLine> lines;
  lines.swap(Lines());
  return lines;
}

extern "C" void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(priority, format, args);
  va_end(args);
}

extern "C" void __syslog_chk(int priority, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(priority, format, args);
  va_end(args);
}
