// Byte-level image builders for tests; see image_bytes.h.
#include "image_bytes.h"

#include <cstdint>

namespace {

// Overwrites `bytes` bytes from `at`, lowest first: 800 in two bytes is 20 03. The string is never
// extended, so the caller must make sure that the range lies inside it. Higher bits that do not
// fit are dropped.
void PutLittle(std::string* out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*out)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The same with the highest byte first, as PNG and JPEG store numbers: 800 becomes 03 20.
void PutBig(std::string* out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    (*out)[at + i] = static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xFF);
  }
}

std::string Little(uint32_t value, int bytes) {
  std::string out(bytes, '\0');
  PutLittle(&out, 0, value, bytes);
  return out;
}

uint32_t Crc32(const std::string& bytes, size_t from, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < from + size; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a set bit. This is the CRC-32 that PNG chunks use.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

// Sizes and positions are 16-bit fields, so 65535 is the largest value that survives. The literals
// are given with their lengths because they contain zero bytes, at which a plain C string would
// end.
std::string GifBytes(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames) {
  // A two-colour global palette (black, white).
  std::string gif = "GIF89a" + Little(screenWidth, 2) + Little(screenHeight, 2) +
                    std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
  for (const GifFrame& frame : frames) {
    gif += ',' + Little(frame.left, 2) + Little(frame.top, 2) + Little(frame.width, 2) +
           Little(frame.height, 2) + '\0';
    // Minimum code size 2, one sub-block of the codes clear, 0, end.
    gif += std::string("\x02\x02\x44\x01\x00", 5);
  }
  return gif + ';';
}

std::string RunLengthBmpBytes(int width, int height) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    // A run is a count and a colour index, and the count is one byte: a width of 600 becomes runs
    // of 255, 255 and 90.
    for (int left = width; left > 0; left -= 255)
      rows += {static_cast<char>(left < 255 ? left : 255), '\0'};
    rows += std::string("\0\0", 2);  // end of the row
  }
  rows += std::string("\0\1", 2);  // end of the bitmap
  const std::string palette(256 * 4, '\0');
  // The pixel data starts after the 14-byte file header, the 40-byte info header and 256 palette
  // entries of 4 bytes, at 1078.
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  std::string bmp = "BM" + Little(offset + static_cast<uint32_t>(rows.size()), 4) + Little(0, 4) +
                    Little(offset, 4);
  bmp += Little(40, 4) + Little(width, 4) + Little(height, 4) + Little(1, 2) + Little(8, 2) +
         Little(1, 4) /* BI_RLE8 */ + Little(static_cast<uint32_t>(rows.size()), 4) +
         Little(2835, 4) + Little(2835, 4) + Little(256, 4) + Little(0, 4);
  return bmp + palette + rows;
}

// 33 bytes are the 8-byte signature and the whole IHDR chunk. The CRC covers the chunk's type and
// its 13 data bytes, 17 from offset 12, so it must be computed after both sizes are in place.
std::string WithPngSize(std::string image, unsigned width, unsigned height) {
  if (image.size() < 33 || image.compare(12, 4, "IHDR") != 0) return "";
  PutBig(&image, 16, width, 4);
  PutBig(&image, 20, height, 4);
  PutBig(&image, 29, Crc32(image, 12, 17), 4);
  return image;
}

std::string WithJpegSize(std::string image, int width, int height) {
  // Segments are walked by their lengths, so that bytes of tables or
  // metadata are never taken for the frame header.
  size_t at = 2;
  // The 9 bytes cover a frame header up to the end of its width, so the writes below stay inside
  // the image.
  while (at + 9 <= image.size() && static_cast<unsigned char>(image[at]) == 0xFF) {
    const unsigned char marker = static_cast<unsigned char>(image[at + 1]);
    if (marker == 0xC0 || marker == 0xC2) {
      PutBig(&image, at + 5, height, 2);
      PutBig(&image, at + 7, width, 2);
      return image;
    }
    // A segment's length counts its own two bytes but not the marker's two: a length of 16 moves
    // on by 18.
    at += 2 + (static_cast<unsigned char>(image[at + 2]) << 8 |
               static_cast<unsigned char>(image[at + 3]));
  }
  return "";
}

std::string WithWebpCanvas(std::string image, int width, int height) {
  if (image.size() < 30 || image.compare(12, 4, "VP8X") != 0) return "";
  // The canvas is stored as size minus one in three bytes, so 800 is written as 799 and a size of
  // 0 cannot be expressed.
  PutLittle(&image, 24, width - 1, 3);
  PutLittle(&image, 27, height - 1, 3);
  return image;
}

std::string WithBmpSize(std::string image, int width, int height) {
  if (image.size() < 26 || image.compare(0, 2, "BM") != 0) return "";
  PutLittle(&image, 18, static_cast<uint32_t>(width), 4);
  PutLittle(&image, 22, static_cast<uint32_t>(height), 4);
  return image;
}
