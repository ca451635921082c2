// Temporary state folders under $TMPDIR (or /tmp), one per test.
#include "temp_state.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Makes a scratch folder when constructed, reads and writes files by paths relative to it, and
// deletes the whole tree when destroyed.
TempState::TempState() {
  path_ = MakeScratchFolder("vexo-users-");
  if (path_.empty()) ADD_FAILURE() << "cannot make a scratch folder";
}

TempState::~TempState() {
  // With an error_code remove_all reports a failure there instead of throwing, which would end the
  // process from inside a destructor.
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
  // The temporary stream closes at the end of this statement, so the contents are flushed before
  // the caller goes on.
  std::ofstream(file, std::ios::binary) << contents;
}
