// What the login handler's files share: the appliance's fixed places, the name
// its log lines carry, and the one way a stored number is read back.
#pragma once

#include "appliance_paths.h"
#include "image_selector.h"

#include <climits>
#include <cstdlib>

namespace VEXO {
namespace Core {
namespace Theme {

constexpr const char* kLoginLogName = "VEXO.Core.Theme.Login";
constexpr const char* kLoginHistoryDir = ImageSelectorUtils::kLoginImageDir;

// A stored number as base-10 text: leading white space and one sign allowed,
// reading stops at the first non-digit, no digits give 0, and a value beyond
// the int range gives the nearest bound.
inline int ParseSettingInt(const char* text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
