// The limits of the image checks: appliance settings, so that an administrator
// can raise or lower them without a new build.
#pragma once

namespace ImageSelectorUtils {

// The most pixels an image may declare for its picture or any of its frames:
// the value of kMaxImagePixelsKey in the system settings file, read anew on
// every call, or kDefaultMaxImagePixels when the key is missing or is not a
// positive whole number (such a value is logged each time it is read).
long long MaxImagePixels();

// The most bytes that decoding an image for its thumbnail may hold at once
// (DecodeBytes): kMaxDecodeBytesKey, read and defaulted (to
// kDefaultMaxDecodeBytes) in the same way.
long long MaxDecodeBytes();

}  // namespace ImageSelectorUtils
