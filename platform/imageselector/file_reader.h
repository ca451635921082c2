// Reading an image file's structure front to back: fixed fields, lengths to
// skip, and the byte orders they are written in.
#pragma once

#include "unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ImageSelectorUtils {

// Reads a file front to back through a buffer of its own, knowing how much of
// it is left, so that skipping past the end is caught as a cut. Memory stays
// constant whatever the file's size.
class FileReader {
 public:
  explicit FileReader(const std::string& path);

  // The next `size` bytes into `out`; false when the file ends first.
  bool Read(unsigned char* out, size_t size);
  // The next byte, or -1 when the file has ended.
  int Byte();
  // Moves past the next `size` bytes; false when the file ends first.
  bool Skip(uint64_t size);

 private:
  bool Fill();

  UniqueFd fd_;
  uint64_t left_ = 0;  // bytes of the file after the read position
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(64 * 1024);
  size_t pos_ = 0;
  size_t end_ = 0;
};

inline uint32_t Big16(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 8 | bytes[1];
}

inline uint32_t Big32(const unsigned char* bytes) {
  return Big16(bytes) << 16 | Big16(bytes + 2);
}

inline uint32_t Little16(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8;
}

inline uint32_t Little24(const unsigned char* bytes) {
  return Little16(bytes) | uint32_t{bytes[2]} << 16;
}

inline int32_t Little32(const unsigned char* bytes) {
  return static_cast<int32_t>(Little16(bytes) | Little16(bytes + 2) << 16);
}

}  // namespace ImageSelectorUtils
