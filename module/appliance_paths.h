// The appliance's fixed places that both handlers use: the settings file, the
// installed login image copies with their links in the web root and their keys,
// and the default login backgrounds.
#pragma once

#include <string>

namespace VEXO {
namespace Core {
namespace Theme {

constexpr const char* kSettingsFile = "/etc/vexoinfo.conf";
// The installed copies (login_logo.png, login_background.jpg, ...).
constexpr const char* kInstalledImageDir = "/usr/vexo/etc";
// The web root, where the login page finds the copies through links.
constexpr const char* kWebRoot = "/usr/vexo/vexoman/velmar";
constexpr const char* kDefaultBackgroundDir =
    "/usr/vexo/vexoman/velmar/resources/images/default_login_background";
constexpr const char* kDefaultBackgroundHdDir =
    "/usr/vexo/vexoman/vexohdpack/images/qzr/resources/images/default_login_background";
// The extension an installed image counts as having when none is recorded.
constexpr const char* kDefaultImageExt = ".jpg";
// The buffer of an installed image's extension key (login_logo_ext,
// login_background_ext), its dot and the NUL included: the installation cuts
// the extension to fit it, and the image get reads the key back with it, so
// that the file the one names is the file the other looks for.
constexpr int kInstalledExtSize = 16;

// The extension that an image installed from the file `name` gets: the text
// after the last "." of the whole name, with its ".", cut to fit
// kInstalledExtSize; kDefaultImageExt when there is no "." or nothing follows.
inline std::string InstalledExtOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return kDefaultImageExt;
  return name.substr(dot, kInstalledExtSize - 1);
}

// One installed login image, the logo or the background: the copy
// kInstalledImageDir/BASE_NAME + EXT with a link to it in kWebRoot, where EXT
// is the value of the key `extKey` of the settings file (kDefaultImageExt when
// it is missing), and `seqKey` a number that changes with each installation.
struct InstalledImage {
  const char* baseName;
  const char* historyWord;  // names the image's login history ("logo")
  const char* extKey;
  const char* seqKey;
};

constexpr InstalledImage kInstalledLogo = {"login_logo", "logo", "login_logo_ext",
                                           "login_logo_seq"};
constexpr InstalledImage kInstalledBackground = {"login_background", "background",
                                                 "login_background_ext", "login_background_seq"};
// The base name of the high-resolution copy that a default background brings,
// installed beside the background with the same extension.
constexpr const char* kInstalledBackgroundHdName = "login_background_hd";

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
