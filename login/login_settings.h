// What the login handler's files share: the appliance's fixed places, the name
// its log lines carry, and the one way a stored number is read back.
#pragma once

#include <climits>
#include <cstdlib>

namespace VEXO {
namespace Core {
namespace Theme {

constexpr const char* kLoginLogName = "VEXO.Core.Theme.Login";
constexpr const char* kSettingsFile = "/etc/vexoinfo.conf";
constexpr const char* kInstalledImageDir = "/usr/vexo/etc";
constexpr const char* kWebRoot = "/usr/vexo/vexoman/velmar";
constexpr const char* kLoginHistoryDir = "/usr/vexo/etc/login_image";
constexpr const char* kDefaultBackgroundDir =
    "/usr/vexo/vexoman/velmar/resources/images/default_login_background";
constexpr const char* kDefaultBackgroundHdDir =
    "/usr/vexo/vexoman/vexohdpack/images/qzr/resources/images/default_login_background";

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
