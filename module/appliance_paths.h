// The appliance's fixed places that both handlers use: the settings file, the
// installed login image copies with their links in the web root, and the
// default login backgrounds.
#pragma once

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

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
