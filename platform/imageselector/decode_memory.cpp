// The estimate, kind by kind. What a decoder holds comes from what it must
// keep (an interlaced PNG's decoded picture, a buffered JPEG's coefficients,
// a GIF's frame) or, where a library keeps more, from measurements rounded up;
// so do the thumbnail's own figures.
#include "decode_memory.h"

#include "image_selector.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ImageSelectorUtils {
namespace {

// The rows of a picture at full size that the thumbnail holds at once on
// their way through it, besides the ones it gathers for one row of its own
// (measured: about a quarter of the picture's rows, never more than 1030).
constexpr double kRowsOnTheWay = 1152;

// What a buffered JPEG's decoder holds besides its coefficients.
constexpr double kJpegBuffers = 4e6;

// The bytes a pixel of the picture that its decoder holds whole.
double WholeBytesPerPixel(const DeclaredImage& image) {
  switch (image.decoding) {
    case Decoding::kPngInterlaced:
      return image.channels * image.sampleBytes;
    case Decoding::kGif:
      return 4;  // the RGBA frame the decoder draws on
    case Decoding::kBmp:
      return 14;  // ImageMagick's picture at 16 bits a channel, and libvips's copy
    case Decoding::kWebpLossyAlpha:
      return 5.5;
    case Decoding::kWebpLossless:
      return 4.5;
    case Decoding::kWebpAnimated:
      return 8.5;  // the canvas, and the frame before it
    case Decoding::kPngRows:
    case Decoding::kJpegScaled:
    case Decoding::kJpegBuffered:
    case Decoding::kWebpLossy:
      break;
  }
  return 0;
}

// Whether the thumbnail is made from the picture at its full size: the
// loaders of these files cannot decode to a smaller one.
bool GivenAtFullSize(Decoding decoding) {
  return decoding == Decoding::kPngRows || decoding == Decoding::kPngInterlaced ||
         decoding == Decoding::kGif || decoding == Decoding::kBmp;
}

// The thumbnail's work on a picture at full size: rows on their way, and all
// the rows that one row of the thumbnail is made of (all of a very wide
// picture's rows), as samples, or for a picture with alpha premultiplied in
// floats (beside 16-bit rows, for 16-bit samples).
double ThumbnailBytes(const DeclaredImage& image) {
  const double width = static_cast<double>(image.width);
  const double height = static_cast<double>(image.height);
  const double rowsTogether = std::ceil(std::max(width, height) / kThumbnailSize);
  const double rows = std::min(height, kRowsOnTheWay + rowsTogether);
  const double perPixel = image.alpha ? 16 + (image.sampleBytes - 1) * 8
                                      : 2.0 * image.channels * image.sampleBytes;
  return width * rows * perPixel;
}

}  // namespace

long long DecodeBytes(const DeclaredImage& image) {
  const double area = static_cast<double>(image.width) * static_cast<double>(image.height);
  double bytes = image.decoding == Decoding::kJpegBuffered
                     ? static_cast<double>(image.coefficientBytes) + kJpegBuffers
                     : WholeBytesPerPixel(image) * area;
  if (GivenAtFullSize(image.decoding)) bytes += ThumbnailBytes(image);
  return bytes < static_cast<double>(LLONG_MAX) ? static_cast<long long>(bytes) : LLONG_MAX;
}

}  // namespace ImageSelectorUtils
