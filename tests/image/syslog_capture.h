// The system log lines written by this process, caught before they reach the
// system's log: the test executable defines syslog itself, and the module, loaded
// later, finds that definition first.
#pragma once

#include <string>
#include <vector>

struct LogLine {
  int priority;
  std::string text;
};

// Every line logged since the last call, oldest first; the record is emptied.
std::vector<LogLine> TakeLogLines();
