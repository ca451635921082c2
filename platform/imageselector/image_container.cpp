// Walks PNG chunks, GIF blocks, JPEG markers, WebP chunks and a BMP header by
// their lengths; see image_container.h for what is checked and why libvips is
// not asked.
#include "image_container.h"

#include "file_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ImageSelectorUtils {
namespace {

Outcome WithinLimit(const std::string& what, long long width, long long height,
                    long long maxPixels) {
  // Divided rather than multiplied: two 32-bit sides overflow a 64-bit product.
  if (width >= 0 && height >= 0 && (width == 0 || height <= maxPixels / width)) {
    return Outcome::Ok();
  }
  return Outcome::Fail(what + " declares " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels, more than the limit of " + std::to_string(maxPixels));
}

// The channels of a PNG colour type once decoded: a palette becomes RGB.
int PngChannels(unsigned colourType) {
  switch (colourType) {
    case 0: return 1;   // grey
    case 4: return 2;   // grey and alpha
    case 6: return 4;   // RGBA
    default: return 3;  // RGB, palette
  }
}

Outcome CheckPng(FileReader& in, long long maxPixels, DeclaredImage* image) {
  constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8 + 8 + 13];  // the signature, then IHDR's length, type and data
  if (!in.Read(head, sizeof head) || std::memcmp(head, kSignature, 8) != 0 ||
      Big32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    return Outcome::Fail("not a PNG that starts with its IHDR chunk");
  }
  image->width = Big32(head + 16);
  image->height = Big32(head + 20);
  image->sampleBytes = head[24] == 16 ? 2 : 1;
  image->channels = PngChannels(head[25]);
  image->alpha = image->channels % 2 == 0;
  image->decoding = head[28] != 0 ? Decoding::kPngInterlaced : Decoding::kPngRows;
  Outcome size = WithinLimit("a PNG", image->width, image->height, maxPixels);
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
    // Transparency of a grey, RGB or palette picture decodes to an alpha channel.
    if (std::memcmp(chunk + 4, "tRNS", 4) == 0 && !image->alpha) {
      ++image->channels;
      image->alpha = true;
    }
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

Outcome CheckGif(FileReader& in, long long maxPixels, DeclaredImage* image) {
  unsigned char head[13];  // signature and logical screen descriptor
  if (!in.Read(head, sizeof head) ||
      (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0)) {
    return Outcome::Fail("not a GIF");
  }
  *image = {Decoding::kGif, Little16(head + 6), Little16(head + 8), 4, 1, true, 0};
  Outcome size = WithinLimit("a GIF screen", image->width, image->height, maxPixels);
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
    const long long right = Little16(descriptor) + Little16(descriptor + 4);
    const long long bottom = Little16(descriptor + 2) + Little16(descriptor + 6);
    size = WithinLimit("GIF frame " + std::to_string(frame++) + " with its offset", right, bottom,
                       maxPixels);
    if (!size.ok()) return size;
    image->width = std::max(image->width, right);
    image->height = std::max(image->height, bottom);
    if (!SkipColourTable(in, descriptor[8]) || in.Byte() < 0 || !SkipSubBlocks(in)) {
      return Outcome::Fail("a GIF cut in a frame");
    }
  }
}

Outcome CheckBmp(FileReader& in, long long maxPixels, DeclaredImage* image) {
  unsigned char head[14 + 16];  // the file header, then the fields of any info header
  if (!in.Read(head, 14 + 12) || std::memcmp(head, "BM", 2) != 0) {
    return Outcome::Fail("not a BMP");
  }
  // The oldest info header (12 bytes) holds 16-bit sizes; all later ones
  // 32-bit, the height negative for rows stored top down.
  const int32_t infoSize = Little32(head + 14);
  image->decoding = Decoding::kBmp;
  if (infoSize == 12) {
    image->width = Little16(head + 18);
    image->height = Little16(head + 20);
  } else if (infoSize < 16 || !in.Read(head + 26, 4)) {
    return Outcome::Fail("a BMP header of a size no BMP has");
  } else {
    image->width = std::llabs(Little32(head + 18));
    image->height = std::llabs(Little32(head + 22));
    image->channels = Little16(head + 28) == 32 ? 4 : 3;
    image->alpha = image->channels == 4;
  }
  return WithinLimit("a BMP", image->width, image->height, maxPixels);
}

// A JPEG frame header's fields (after its length): the coefficients its
// decoder keeps when it must hold them all, each component's blocks rounded
// up to whole groups of its sampling factors, 64 coefficients of 2 bytes each.
Outcome ReadJpegFrame(const std::vector<unsigned char>& frame, DeclaredImage* image,
                      int* components) {
  if (frame.size() < 6) return Outcome::Fail("a JPEG frame header too short");
  image->height = Big16(frame.data() + 1);
  image->width = Big16(frame.data() + 3);
  *components = frame[5];
  if (*components < 1 || frame.size() < 6 + 3u * *components) {
    return Outcome::Fail("a JPEG frame header without its components");
  }
  long long maxH = 1, maxV = 1;
  for (int c = 0; c < *components; ++c) {
    const unsigned factors = frame[6 + 3 * c + 1];
    maxH = std::max<long long>(maxH, factors >> 4);
    maxV = std::max<long long>(maxV, factors & 15);
  }
  image->coefficientBytes = 0;
  for (int c = 0; c < *components; ++c) {
    const unsigned factors = frame[6 + 3 * c + 1];
    const long long h = std::max(1u, factors >> 4), v = std::max(1u, factors & 15);
    const long long wide = (image->width * h + 8 * maxH - 1) / (8 * maxH);
    const long long high = (image->height * v + 8 * maxV - 1) / (8 * maxV);
    image->coefficientBytes += (wide + h - 1) / h * h * ((high + v - 1) / v * v) * 128;
  }
  image->channels = *components;
  return Outcome::Ok();
}

bool IsJpegFrame(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsProgressiveJpegFrame(int marker) {
  return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// The markers up to the first scan: its header tells whether the scans hold
// the components together (one scan) or apart.
Outcome CheckJpeg(FileReader& in, long long maxPixels, DeclaredImage* image) {
  unsigned char start[2];
  if (!in.Read(start, 2) || start[0] != 0xFF || start[1] != 0xD8) {
    return Outcome::Fail("not a JPEG");
  }
  int frameMarker = 0;
  int components = 0;
  for (;;) {
    // Stray bytes before a marker are passed over, as the decoder does.
    int marker = in.Byte();
    while (marker >= 0 && marker != 0xFF) marker = in.Byte();
    while (marker == 0xFF) marker = in.Byte();  // fill bytes
    if (marker < 0 || marker == 0xD9) return Outcome::Fail("a JPEG that ends before its first scan");
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    unsigned char length[2];
    if (!in.Read(length, 2) || Big16(length) < 2) return Outcome::Fail("a JPEG cut in a segment");
    const size_t size = Big16(length) - 2;
    // Only the frame and the scan's head are looked at; the others (EXIF and
    // the like, up to 64 KiB each) are passed over unread.
    if (!IsJpegFrame(marker) && marker != 0xDA) {
      if (!in.Skip(size)) return Outcome::Fail("a JPEG cut in a segment");
      continue;
    }
    std::vector<unsigned char> segment(size);
    if (!in.Read(segment.data(), segment.size())) return Outcome::Fail("a JPEG cut in a segment");
    if (IsJpegFrame(marker)) {
      if (frameMarker != 0) return Outcome::Fail("a JPEG of two frames");
      frameMarker = marker;
      Outcome read = ReadJpegFrame(segment, image, &components);
      if (!read.ok()) return read;
      if (image->height == 0) return Outcome::Fail("a JPEG whose height comes after its scans");
      Outcome size = WithinLimit("a JPEG", image->width, image->height, maxPixels);
      if (!size.ok()) return size;
    } else {  // the scan
      if (frameMarker == 0 || segment.empty()) return Outcome::Fail("a JPEG scan before its frame");
      const bool together = segment[0] == components;
      image->decoding = IsProgressiveJpegFrame(frameMarker) || !together
                            ? Decoding::kJpegBuffered
                            : Decoding::kJpegScaled;
      return Outcome::Ok();
    }
  }
}

// The first chunk tells the kind; an extended file (VP8X) gives its canvas and
// whether it is animated, and its picture chunk, after any others, whether it
// is lossless; an ALPH chunk before a lossy picture is its alpha plane.
Outcome CheckWebp(FileReader& in, long long maxPixels, DeclaredImage* image) {
  unsigned char riff[12];
  if (!in.Read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WEBP", 4) != 0) {
    return Outcome::Fail("not a WebP");
  }
  bool extended = false;
  bool alphaPlane = false;
  for (;;) {
    unsigned char chunk[8 + 10];  // its type and length, then the fields read of it
    if (!in.Read(chunk, 8)) return Outcome::Fail("a WebP that ends before its picture");
    const uint64_t length = Little32(chunk + 4) & 0xFFFFFFFFu;
    const uint64_t read = std::min<uint64_t>(length, 10);
    if (!in.Read(chunk + 8, read) || !in.Skip(length - read + length % 2)) {
      return Outcome::Fail("a WebP cut in a chunk");
    }
    const unsigned char* data = chunk + 8;
    if (!extended && std::memcmp(chunk, "VP8X", 4) == 0 && read == 10) {
      extended = true;
      image->width = Little24(data + 4) + 1;
      image->height = Little24(data + 7) + 1;
      Outcome size = WithinLimit("a WebP canvas", image->width, image->height, maxPixels);
      if (!size.ok()) return size;
      if (data[0] & 0x02) {
        image->decoding = Decoding::kWebpAnimated;
        return Outcome::Ok();
      }
    } else if (std::memcmp(chunk, "ALPH", 4) == 0) {
      alphaPlane = true;
    } else if (std::memcmp(chunk, "VP8L", 4) == 0 && read >= 5 && data[0] == 0x2F) {
      image->decoding = Decoding::kWebpLossless;
      if (!extended) {
        const uint32_t bits = static_cast<uint32_t>(Little32(data + 1));
        image->width = (bits & 0x3FFF) + 1;
        image->height = (bits >> 14 & 0x3FFF) + 1;
      }
      return WithinLimit("a WebP", image->width, image->height, maxPixels);
    } else if (std::memcmp(chunk, "VP8 ", 4) == 0 && read >= 10) {
      image->decoding = alphaPlane ? Decoding::kWebpLossyAlpha : Decoding::kWebpLossy;
      if (!extended) {
        image->width = Little16(data + 6) & 0x3FFF;
        image->height = Little16(data + 8) & 0x3FFF;
      }
      return WithinLimit("a WebP", image->width, image->height, maxPixels);
    } else if (!extended) {
      return Outcome::Fail("a WebP whose first chunk is no picture");
    }
  }
}

}  // namespace

Outcome CheckContainer(const std::string& path, Container container, long long maxPixels,
                       DeclaredImage* image) {
  FileReader in(path);
  *image = DeclaredImage();
  switch (container) {
    case Container::kPng:
      return CheckPng(in, maxPixels, image);
    case Container::kGif:
      return CheckGif(in, maxPixels, image);
    case Container::kBmp:
      return CheckBmp(in, maxPixels, image);
    case Container::kJpeg:
      return CheckJpeg(in, maxPixels, image);
    case Container::kWebp:
      return CheckWebp(in, maxPixels, image);
  }
  return Outcome::Fail("no such container");
}

}  // namespace ImageSelectorUtils
