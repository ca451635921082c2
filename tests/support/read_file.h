// The whole contents of a file as one string, for checks that compare what a
// program wrote with what it should have written.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The bytes of `path`; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}
