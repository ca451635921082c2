// What decoding an image for its thumbnail holds in memory at once, estimated
// from what its file declares, so that an image too dear to decode can be
// refused before anything of it is decoded.
#pragma once

#include "image_container.h"

namespace ImageSelectorUtils {

// The most bytes that decoding `image` and making its thumbnail hold at once,
// beyond what the process held before: what its decoder keeps whole (the
// picture, its coefficients, a canvas), and, for the pictures that are given
// at full size, the thumbnail's work on them. The figures are upper bounds of
// what libvips 8.14 and its decoders were measured to hold, in every shape
// (bench/README.md, "Upload peak memory").
long long DecodeBytes(const DeclaredImage& image);

}  // namespace ImageSelectorUtils
