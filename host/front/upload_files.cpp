// Making, filling and removing the temporary files of uploads.
#include "front/upload_files.h"

#include "fd_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

// Stores one request's uploads in temporary files and remembers the first failure. Begin makes a
// file and Append writes to the newest one, so Begin must succeed before data can be appended.
// After a failure Append refuses further data, and StorageFailure supplies both the client's
// status and the log line.
const char* const kUploadDir = "/usr/vexo/tmp/uploads";

bool MakeUploadDir() {
  for (const char* dir : {"/usr/vexo/tmp", kUploadDir}) {
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void StorageFailure::Record(const std::string& what) {
  if (failed()) return;
  // A zero errno becomes EIO, because failed() takes a zero error_ to mean that nothing went
  // wrong.
  error_ = errno != 0 ? errno : EIO;
  what_ = what;
}

Status StorageFailure::status() const {
  return Status::Http(error_ == ENOSPC || error_ == EDQUOT ? 507 : 500,
                      std::string("the request body could not be stored: ") + std::strerror(error_));
}

std::string StorageFailure::logLine() const { return what_ + ": " + std::strerror(error_); }

bool UploadFiles::Begin(const std::string& field, const std::string& fileName) {
  TempFile file;
  // One sweep of the folder a request is enough, however many files it sends.
  if (!file.Make(dir_, "upload-", held_.empty()).ok()) {
    failure_.Record("cannot make a file in " + dir_);
    return false;
  }
  // The path is read before the file is moved away; files_ and held_ grow together, so their last
  // entries describe the same file.
  files_.push_back({field, fileName, file.path()});
  held_.push_back(std::move(file));
  return true;
}

bool UploadFiles::Append(const char* data, size_t size) {
  if (held_.empty() || failure_.failed()) return size == 0;
  if (WriteAll(held_.back().fd(), data, size)) return true;
  const std::string& path = files_.back().tmpPath;
  failure_.Record("cannot write " + path.substr(path.rfind('/') + 1) + " in " + dir_);
  return false;
}
