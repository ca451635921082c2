// What the library asks of libvips: whether a file really is a whole image of an
// accepted type within the pixel and decode limits, and its thumbnail.
#pragma once

#include "outcome.h"

#include <string>

namespace ImageSelectorUtils {

// Writes to `thumbPath` the thumbnail of the image at `imagePath`: at most
// kThumbnailSize pixels on its longest side, never enlarged, in the format that
// the extension of `thumbPath` names. Fails when the file is not a JPEG, PNG,
// GIF, WebP or BMP image, declares more pixels than MaxImagePixels() allows or
// would hold more than MaxDecodeBytes() to decode (both checked before anything
// is decoded), or does not decode to its end (a truncated file); a thumbnail file may then be left for the caller to remove.
Outcome WriteThumbnail(const std::string& imagePath, const std::string& thumbPath);

}  // namespace ImageSelectorUtils
