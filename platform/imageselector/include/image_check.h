// Whether a file would enter a history, asked without storing it: for a host
// that must know before it changes anything (a theme import checks every image
// of an archive before the first one is uploaded).
#pragma once

#include <string>

namespace ImageSelectorUtils {

// Empty when the file at `path`, given the extension `ext`, passes every check
// that AddLoginHistory and AddDesktopHistory make of a source: `ext` is
// accepted by CheckFileType, and the file is a whole JPEG, PNG, GIF, WebP or BMP
// image within the pixel limit that decodes to its end. Otherwise why not. The
// decoding writes a thumbnail, as an add does, to a temporary file in
// `scratchDir`, removed before this returns. Starts libvips in the calling
// process as an add does (image_selector.h says what that means for forks).
std::string CheckImageFile(const std::string& path, const std::string& ext,
                           const std::string& scratchDir);

// The same checks, keeping the thumbnail that they make: writes it to
// `thumbPath`, in the format that its extension names (.jpg, .png), at most
// kThumbnailSize pixels on its longest side and never enlarged. Empty on
// success, else why not; a failure may leave a file at `thumbPath` for the
// caller to remove.
std::string WriteCheckedThumbnail(const std::string& path, const std::string& ext,
                                  const std::string& thumbPath);

}  // namespace ImageSelectorUtils
