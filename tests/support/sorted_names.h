// The names of the entries of a folder, sorted, for tests that compare what a
// folder holds with what they expect.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The names (not paths) in `dir`, sorted; none when it cannot be read.
inline std::vector<std::string> SortedNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
