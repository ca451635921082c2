// What a state's view leaves in the state folder, for checks that processes
// tidy up after themselves.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The names in STATE/.view and STATE/.view/members besides the lock and the
// members folder: members' files and work folders. Empty once no process is
// in the view and the last one has left it.
inline std::vector<std::string> ViewLeftovers(const std::string& state) {
  std::vector<std::string> names;
  std::error_code error;
  for (const char* dir : {"/.view", "/.view/members"}) {
    for (const auto& entry : std::filesystem::directory_iterator(state + dir, error)) {
      std::string name = entry.path().filename().string();
      if (name != "lock" && name != "members") names.push_back(name);
    }
  }
  return names;
}
