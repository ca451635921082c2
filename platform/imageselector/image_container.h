// What the library reads of an image file's own structure, without decoding
// it, where libvips cannot be asked: whether a PNG or GIF reaches its end
// (their decoders stop once they have the first picture, so a file cut after
// it passes them), the size every GIF frame declares (libvips tells only the
// screen), and a BMP's size (libvips reads BMP through ImageMagick, which
// decodes the whole image to tell its size).
#pragma once

#include <string>

#include "outcome.h"

namespace ImageSelectorUtils {

enum class Container { kPng, kGif, kBmp };

// Reads the file at `path` as `container` and fails when the file is not of
// that form, or:
// - a PNG: its first chunk, IHDR, declares more than `maxPixels`, or the file
//   ends before its IEND chunk (with its CRC) is complete;
// - a GIF: its screen, or any frame counted from the screen's top left corner
//   to the frame's far corner, declares more than `maxPixels`, or the file ends
//   before its trailer;
// - a BMP: its header declares more than `maxPixels`.
// Bytes after a PNG's IEND chunk or a GIF's trailer are not read. Reads only
// the structure: headers, chunk lengths, block sizes; memory stays constant.
Outcome CheckContainer(const std::string& path, Container container, long long maxPixels);

}  // namespace ImageSelectorUtils
