// Walks PNG chunks, GIF blocks and a BMP header by their lengths; see
// image_container.h for what is checked and why libvips is not asked.
#include "image_container.h"

#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ImageSelectorUtils {
namespace {

// Reads a file front to back through a buffer of its own, knowing how much of
// it is left, so that skipping past the end is caught as a cut.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (fd_.valid() && fstat(fd_.get(), &info) == 0) left_ = static_cast<uint64_t>(info.st_size);
  }

  // The next `size` bytes into `out`; false when the file ends first.
  bool Read(unsigned char* out, size_t size) {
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

  // The next byte, or -1 when the file has ended.
  int Byte() {
    unsigned char byte = 0;
    return Read(&byte, 1) ? byte : -1;
  }

  // Moves past the next `size` bytes; false when the file ends first.
  bool Skip(uint64_t size) {
    if (size > left_) return false;
    const uint64_t buffered = end_ - pos_;
    if (size <= buffered) {
      pos_ += size;
    } else {
      if (lseek(fd_.get(), static_cast<off_t>(size - buffered), SEEK_CUR) < 0) return false;
      pos_ = end_ = 0;
    }
    left_ -= size;
    return true;
  }

 private:
  bool Fill() {
    const ssize_t got = read(fd_.get(), buffer_.data(), buffer_.size());
    if (got <= 0) return false;
    pos_ = 0;
    end_ = static_cast<size_t>(got);
    return true;
  }

  UniqueFd fd_;
  uint64_t left_ = 0;  // bytes of the file after the read position
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(64 * 1024);
  size_t pos_ = 0;
  size_t end_ = 0;
};

uint32_t Big32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint32_t Little16(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8;
}

int32_t Little32(const unsigned char* bytes) {
  return static_cast<int32_t>(Little16(bytes) | Little16(bytes + 2) << 16);
}

Outcome WithinLimit(const std::string& what, long long width, long long height,
                    long long maxPixels) {
  // Divided rather than multiplied: two 32-bit sides overflow a 64-bit product.
  if (width >= 0 && height >= 0 && (width == 0 || height <= maxPixels / width)) {
    return Outcome::Ok();
  }
  return Outcome::Fail(what + " declares " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels, more than the limit of " + std::to_string(maxPixels));
}

Outcome CheckPng(FileReader& in, long long maxPixels) {
  constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8 + 8 + 13];  // the signature, then IHDR's length, type and data
  if (!in.Read(head, sizeof head) || std::memcmp(head, kSignature, 8) != 0 ||
      Big32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    return Outcome::Fail("not a PNG that starts with its IHDR chunk");
  }
  Outcome size = WithinLimit("a PNG", Big32(head + 16), Big32(head + 20), maxPixels);
  if (!size.ok()) return size;
  if (!in.Skip(4)) return Outcome::Fail("a PNG cut inside its IHDR chunk");
  for (;;) {
    unsigned char chunk[8];  // length and type
    if (!in.Read(chunk, sizeof chunk)) {
      return Outcome::Fail("a PNG that ends before its IEND chunk");
    }
    const uint32_t length = Big32(chunk);
    if (length > 0x7FFFFFFFu) return Outcome::Fail("a PNG chunk of a length no PNG has");
    if (!in.Skip(uint64_t{length} + 4)) return Outcome::Fail("a PNG cut inside a chunk");
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return Outcome::Ok();
  }
}

// Data sub-blocks: each a size byte and that many bytes, ended by a size of 0.
bool SkipSubBlocks(FileReader& in) {
  for (;;) {
    const int size = in.Byte();
    if (size <= 0) return size == 0;
    if (!in.Skip(static_cast<uint64_t>(size))) return false;
  }
}

bool SkipColourTable(FileReader& in, unsigned flags) {
  return (flags & 0x80) == 0 || in.Skip(3u << ((flags & 0x07) + 1));
}

Outcome CheckGif(FileReader& in, long long maxPixels) {
  unsigned char head[13];  // signature and logical screen descriptor
  if (!in.Read(head, sizeof head) ||
      (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0)) {
    return Outcome::Fail("not a GIF");
  }
  Outcome size = WithinLimit("a GIF screen", Little16(head + 6), Little16(head + 8), maxPixels);
  if (!size.ok()) return size;
  if (!SkipColourTable(in, head[10])) return Outcome::Fail("a GIF cut in its colour table");
  for (int frame = 1;;) {
    const int block = in.Byte();
    if (block == 0x3B) return Outcome::Ok();  // the trailer
    if (block == 0x21) {                      // an extension: its label, then data
      if (in.Byte() < 0 || !SkipSubBlocks(in)) return Outcome::Fail("a GIF cut in an extension");
      continue;
    }
    if (block != 0x2C) {
      return Outcome::Fail(block < 0 ? "a GIF that ends before its trailer"
                                     : "a GIF block of an unknown kind");
    }
    unsigned char descriptor[9];  // left, top, width, height, flags
    if (!in.Read(descriptor, sizeof descriptor)) return Outcome::Fail("a GIF cut in a frame");
    // Decoders draw every frame on a picture from the screen's corner to the
    // frame's far corner, and grow the picture to hold the first frame.
    size = WithinLimit("GIF frame " + std::to_string(frame++) + " with its offset",
                       Little16(descriptor) + Little16(descriptor + 4),
                       Little16(descriptor + 2) + Little16(descriptor + 6), maxPixels);
    if (!size.ok()) return size;
    if (!SkipColourTable(in, descriptor[8]) || in.Byte() < 0 || !SkipSubBlocks(in)) {
      return Outcome::Fail("a GIF cut in a frame");
    }
  }
}

Outcome CheckBmp(FileReader& in, long long maxPixels) {
  unsigned char head[14 + 12];  // the file header, then the size fields of any info header
  if (!in.Read(head, sizeof head) || std::memcmp(head, "BM", 2) != 0) {
    return Outcome::Fail("not a BMP");
  }
  // The oldest info header (12 bytes) holds 16-bit sizes; all later ones
  // 32-bit, the height negative for rows stored top down.
  const int32_t infoSize = Little32(head + 14);
  if (infoSize == 12) {
    return WithinLimit("a BMP", Little16(head + 18), Little16(head + 20), maxPixels);
  }
  if (infoSize < 16) return Outcome::Fail("a BMP header of a size no BMP has");
  return WithinLimit("a BMP", std::llabs(Little32(head + 18)), std::llabs(Little32(head + 22)),
                     maxPixels);
}

}  // namespace

Outcome CheckContainer(const std::string& path, Container container, long long maxPixels) {
  FileReader in(path);
  switch (container) {
    case Container::kPng:
      return CheckPng(in, maxPixels);
    case Container::kGif:
      return CheckGif(in, maxPixels);
    case Container::kBmp:
      return CheckBmp(in, maxPixels);
  }
  return Outcome::Fail("no such container");
}

}  // namespace ImageSelectorUtils
