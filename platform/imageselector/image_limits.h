// The pixel limit of the image checks: an appliance setting, so that an
// administrator can raise or lower it without a new build.
#pragma once

namespace ImageSelectorUtils {

// The most pixels an image may declare for its picture or any of its frames:
// the value of kMaxImagePixelsKey in the system settings file, read anew on
// every call, or kDefaultMaxImagePixels when the key is missing or is not a
// positive whole number (such a value is logged each time it is read).
long long MaxImagePixels();

}  // namespace ImageSelectorUtils
