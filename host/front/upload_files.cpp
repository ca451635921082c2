// Making, filling and removing the temporary files of uploads.
#include "front/upload_files.h"

#include "fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

const char* const kUploadDir = "/usr/vexo/tmp/uploads";

bool MakeUploadDir() {
  for (const char* dir : {"/usr/vexo/tmp", kUploadDir}) {
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void StorageFailure::Record(const std::string& what) {
  if (failed()) return;
  error_ = errno != 0 ? errno : EIO;
  what_ = what;
}

Status StorageFailure::status() const {
  return Status::Http(error_ == ENOSPC || error_ == EDQUOT ? 507 : 500,
                      std::string("the request body could not be stored: ") + std::strerror(error_));
}

std::string StorageFailure::logLine() const { return what_ + ": " + std::strerror(error_); }

UploadFiles::~UploadFiles() {
  current_.Reset();
  for (const auto& file : files_) unlink(file.tmpPath.c_str());
}

bool UploadFiles::Begin(const std::string& field, const std::string& fileName) {
  std::string pattern = dir_ + "/upload-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  current_.Reset(mkostemp(name.data(), O_CLOEXEC));
  if (!current_.valid()) {
    failure_.Record("cannot make a file in " + dir_);
    return false;
  }
  files_.push_back({field, fileName, name.data()});
  return true;
}

bool UploadFiles::Append(const char* data, size_t size) {
  if (!current_.valid()) return size == 0;
  if (WriteAll(current_.get(), data, size)) return true;
  const std::string& path = files_.back().tmpPath;
  failure_.Record("cannot write " + path.substr(path.rfind('/') + 1) + " in " + dir_);
  return false;
}
