// Processes as /proc shows them, for tests that find a server's helper
// processes from outside: its spawner, the workers, how busy each is.
#pragma once

#include "read_file.h"

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';                 // R, S, T (stopped), Z (a zombie)...
  unsigned long long cpuTicks = 0;  // user and system time, in clock ticks
};

// The process `pid` as its /proc/PID/stat shows it, or nothing when it is gone.
inline std::optional<ProcessInfo> ProcessOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  std::istringstream fields(stat.substr(end + 2));
  std::string skip;
  unsigned long long user = 0, system = 0;
  fields >> info.state >> info.parent;
  for (int field = 5; field < 14; ++field) fields >> skip;  // pgrp ... cmajflt
  fields >> user >> system;
  info.cpuTicks = user + system;
  return info;
}

// The words of the command line of `pid`; none when it is gone.
inline std::vector<std::string> CommandLineOf(pid_t pid) {
  std::vector<std::string> argv;
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  for (std::string word; std::getline(cmdline, word, '\0');) argv.push_back(word);
  return argv;
}

// The living children of `parent` (zombies left out), and among them only
// those whose first word after the program is `word` when it is not empty.
inline std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& word = "") {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Every process's stat is read for its parent; the command line only of
    // the children.
    std::optional<ProcessInfo> info = ProcessOf(std::stoi(name));
    if (!info || info->parent != parent || info->state == 'Z') continue;
    if (!word.empty()) {
      const std::vector<std::string> argv = CommandLineOf(info->pid);
      if (argv.size() < 2 || argv[1] != word) continue;
    }
    found.push_back(info->pid);
  }
  return found;
}

// The resident memory of `pid` in KiB (VmRSS), or 0 when it is gone.
inline long ResidentKb(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The descriptors `pid` has open, or 0 when it is gone.
inline int OpenDescriptors(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}
