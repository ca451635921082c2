// Makes the copy with mkstemp, so that its name is unguessable and its mode 0600.
#include "base/temp_copy.h"

#include "fd_io.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

TempCopy::~TempCopy() {
  if (!path_.empty()) unlink(path_.c_str());
}

TempCopy::TempCopy(TempCopy&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

TempCopy& TempCopy::operator=(TempCopy&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) unlink(path_.c_str());
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

Status TempCopy::Make(const std::string& dir, const std::string& source) {
  UniqueFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from.valid()) return Status::Error("cannot read " + source + ": " + std::strerror(errno));
  std::string pattern = dir + "/upload-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd to(mkostemp(name.data(), O_CLOEXEC));
  if (!to.valid()) {
    return Status::Error("cannot make a temporary file in " + dir + ": " + std::strerror(errno));
  }
  bool copied = CopyToEnd(from.get(), to.get());
  std::string why = std::strerror(errno);
  if (!to.Close()) copied = false;
  if (!copied) {
    unlink(name.data());
    return Status::Error("cannot copy " + source + " to a temporary file: " + why);
  }
  if (!path_.empty()) unlink(path_.c_str());
  path_ = name.data();
  return Status::Ok();
}
