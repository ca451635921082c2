// Reads the pixel limit from the system settings file, where the appliance's
// other settings live and where its administration writes them.
#include "pixel_limit.h"

#include "image_selector.h"
#include "qlibc.h"

#include <syslog.h>

#include <charconv>
#include <cstring>
#include <system_error>

namespace ImageSelectorUtils {

long long MaxImagePixels() {
  char value[32] = {};
  if (QLIBCFileGetKeyValue(QLIBC_INFO_FILE, kMaxImagePixelsKey, value, sizeof value, 0) != 1) {
    return kDefaultMaxImagePixels;
  }
  long long limit = 0;
  const char* end = value + std::strlen(value);
  const auto [stop, error] = std::from_chars(value, end, limit);
  if (error == std::errc() && stop == end && limit > 0) return limit;
  syslog(LOG_ERR, "imageselector: %s=\"%s\" is not a positive number of pixels; using %lld",
         kMaxImagePixelsKey, value, kDefaultMaxImagePixels);
  return kDefaultMaxImagePixels;
}

}  // namespace ImageSelectorUtils
