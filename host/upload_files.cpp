// Making, filling and removing the temporary files of uploads.
#include "upload_files.h"

#include "write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

// Begin opens a uniquely named file that later Append calls fill until the next Begin, and the
// destructor unlinks every file recorded.
std::string UploadDirOf(const std::string& stateDir) {
  return stateDir == "/" ? "/tmp/vexo-uploads" : stateDir + "/tmp/uploads";
}

UploadFiles::~UploadFiles() {
  current_.Reset();
  for (const auto& file : files_) unlink(file.tmpPath.c_str());
}

bool UploadFiles::Begin(const std::string& field, const std::string& fileName) {
  std::string pattern = dir_ + "/upload-XXXXXX";
  // mkostemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  current_.Reset(mkostemp(name.data(), O_CLOEXEC));
  if (!current_.valid()) return false;
  files_.push_back({field, fileName, name.data()});
  return true;
}

bool UploadFiles::Append(const char* data, size_t size) {
  // With no file open, an empty chunk succeeds but one byte fails.
  if (!current_.valid()) return size == 0;
  return WriteAll(current_.get(), data, size);
}
