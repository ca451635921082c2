// Where each user's preference directory is. The host hands it to the module as
// APIRequest::GetPreferenceDir() and the image history library keeps the user's
// wallpaper history there; both ask this one place.
#pragma once

#include <string>

namespace ImageSelectorUtils {

constexpr const char* kPreferenceRoot = "/usr/vexo/preference";

// True for a name that stays inside its own folder: not empty, no "/", no NUL,
// not starting with ".", at most 64 bytes.
bool IsSafeUserName(const std::string& userName);

// kPreferenceRoot + "/" + userName. Only meaningful for a safe name.
std::string PreferenceDirOf(const std::string& userName);

}  // namespace ImageSelectorUtils
