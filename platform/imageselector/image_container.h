// What the library reads of an image file's own structure, without decoding
// it: the picture it declares and how its decoder will have to hold it, and,
// where libvips cannot be asked, whether a PNG or GIF reaches its end (their
// decoders stop once they have the first picture, so a file cut after it
// passes them), the size every GIF frame declares (libvips tells only the
// screen), and a BMP's size (libvips reads BMP through ImageMagick, which
// decodes the whole image to tell its size).
#pragma once

#include <string>

#include "outcome.h"

namespace ImageSelectorUtils {

enum class Container { kPng, kGif, kBmp, kJpeg, kWebp };

// How a file's decoder reads it, as far as its memory goes.
enum class Decoding {
  kPngRows,          // a PNG read row by row
  kPngInterlaced,    // a PNG whose passes are gathered into the whole picture
  kJpegScaled,       // one scan, decoded straight to an eighth of its size or less
  kJpegBuffered,     // several scans (progressive, or components apart): every
                     // coefficient is kept until the last scan
  kGif,              // frames drawn on a canvas of the whole picture
  kBmp,              // ImageMagick's whole picture
  kWebpLossy,        // decoded straight to the size asked for
  kWebpLossyAlpha,   // its alpha plane kept whole beside the picture
  kWebpLossless,     // the whole picture
  kWebpAnimated,     // frames drawn on a canvas of the whole picture
};

// What a file declares of its picture.
struct DeclaredImage {
  Decoding decoding = Decoding::kPngRows;
  long long width = 0;  // of the whole picture; for a GIF, its screen grown to every frame
  long long height = 0;
  int channels = 3;     // of a decoded pixel: a palette gives three, transparency one more
  int sampleBytes = 1;  // 2 for 16-bit samples
  bool alpha = false;
  long long coefficientBytes = 0;  // kJpegBuffered: the coefficients of every component
};

// Reads the file at `path` as `container`, fills `image`, and fails when the
// file is not of that form, or:
// - a PNG: its first chunk, IHDR, declares more than `maxPixels`, or the file
//   ends before its IEND chunk (with its CRC) is complete;
// - a GIF: its screen, or any frame counted from the screen's top left corner
//   to the frame's far corner, declares more than `maxPixels`, or the file ends
//   before its trailer;
// - a BMP: its header declares more than `maxPixels`;
// - a JPEG: its frame header declares more than `maxPixels` or no height, or
//   the file ends before its first scan;
// - a WebP: its canvas (or its one picture) declares more than `maxPixels`.
// Bytes after a PNG's IEND chunk, a GIF's trailer or a JPEG's first scan
// header are not read. Reads only the structure: headers, chunk lengths,
// block sizes; memory stays constant.
Outcome CheckContainer(const std::string& path, Container container, long long maxPixels,
                       DeclaredImage* image);

}  // namespace ImageSelectorUtils
