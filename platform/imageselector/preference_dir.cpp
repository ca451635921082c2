// Where a user's preference directory is: the one rule that the host and the
// wallpaper history share.
#include "preference_dir.h"

namespace ImageSelectorUtils {

bool IsSafeUserName(const std::string& userName) {
  constexpr size_t kMaxNameBytes = 64;
  return !userName.empty() && userName.size() <= kMaxNameBytes && userName[0] != '.' &&
         userName.find('/') == std::string::npos && userName.find('\0') == std::string::npos;
}

std::string PreferenceDirOf(const std::string& userName) {
  return std::string(kPreferenceRoot) + "/" + userName;
}

}  // namespace ImageSelectorUtils
