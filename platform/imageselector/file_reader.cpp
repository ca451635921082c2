// A buffered reader that counts what is left of the file.
#include "file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ImageSelectorUtils {

// If the open or fstat fails, `left_` stays 0, and the file then reads as one that has already
// ended.
FileReader::FileReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat info {};
  if (fd_.valid() && fstat(fd_.get(), &info) == 0) left_ = static_cast<uint64_t>(info.st_size);
}

bool FileReader::Read(unsigned char* out, size_t size) {
  if (size > left_) return false;
  while (size > 0) {
    if (pos_ == end_ && !Fill()) return false;
    const size_t part = std::min(size, end_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, part);
    pos_ += part;
    out += part;
    size -= part;
    left_ -= part;
  }
  return true;
}

int FileReader::Byte() {
  unsigned char byte = 0;
  return Read(&byte, 1) ? byte : -1;
}

bool FileReader::Skip(uint64_t size) {
  // lseek would move past the end without an error, so this check is what catches a cut file.
  if (size > left_) return false;
  const uint64_t buffered = end_ - pos_;
  if (size <= buffered) {
    pos_ += size;
  } else {
    // The descriptor is already past the buffered bytes: with 100 buffered, skipping 250 seeks
    // 150. The buffer is then stale and is emptied.
    if (lseek(fd_.get(), static_cast<off_t>(size - buffered), SEEK_CUR) < 0) return false;
    pos_ = end_ = 0;
  }
  left_ -= size;
  return true;
}

// Overwrites the buffer, so it is called only once that is used up. `left_` is untouched, as it
// counts buffered bytes too.
bool FileReader::Fill() {
  const ssize_t got = read(fd_.get(), buffer_.data(), buffer_.size());
  if (got <= 0) return false;
  pos_ = 0;
  end_ = static_cast<size_t>(got);
  return true;
}

}  // namespace ImageSelectorUtils
