// Temporary state folders under $TMPDIR (or /tmp), one per test.
#include "temp_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempState::TempState() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexo-users-XXXXXX";
  if (::mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
  path_ = pattern;
}

TempState::~TempState() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempState::Read(const std::string& relative) const {
  std::ifstream in(path_ + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void TempState::Write(const std::string& relative, const std::string& contents) const {
  std::filesystem::path file = path_ + "/" + relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
}
