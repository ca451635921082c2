// Reads the limits from the system settings file, where the appliance's other
// settings live and where its administration writes them.
#include "image_limits.h"

#include "image_selector.h"
#include "qlibc.h"

#include <syslog.h>

#include <charconv>
#include <cstring>
#include <system_error>

namespace ImageSelectorUtils {
namespace {

long long ReadLimit(const char* key, long long fallback, const char* unit) {
  char value[32] = {};
  if (QLIBCFileGetKeyValue(QLIBC_INFO_FILE, key, value, sizeof value, 0) != 1) return fallback;
  long long limit = 0;
  const char* end = value + std::strlen(value);
  const auto [stop, error] = std::from_chars(value, end, limit);
  if (error == std::errc() && stop == end && limit > 0) return limit;
  syslog(LOG_ERR, "imageselector: %s=\"%s\" is not a positive number of %s; using %lld", key,
         value, unit, fallback);
  return fallback;
}

}  // namespace

long long MaxImagePixels() {
  return ReadLimit(kMaxImagePixelsKey, kDefaultMaxImagePixels, "pixels");
}

long long MaxDecodeBytes() {
  return ReadLimit(kMaxDecodeBytesKey, kDefaultMaxDecodeBytes, "bytes");
}

}  // namespace ImageSelectorUtils
