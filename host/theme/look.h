// A look of the login page as snapshots and archives hold it: the login page's
// keys of the settings file (look_keys.h), and the installed logo, background
// and high-resolution background by their content.
#pragma once

#include "appliance_paths.h"

#include <map>
#include <string>

// One image of a look.
struct LookImage {
  std::string sha256;  // 64 lower-case hexadecimal digits
  long long size = 0;  // in bytes
  std::string path;    // where its bytes are: an installed copy, a blob, a private copy
};

struct Look {
  // The keys that the settings file held, by name, exactly as stored; a key
  // missing here was missing there.
  std::map<std::string, std::string> keys;
  // The images that were installed, by the name of their role.
  std::map<std::string, LookImage> images;
};

// The installed images a look holds: the role's name, the base name of its
// installed copy, and the key that holds the copy's extension.
struct LookRole {
  const char* name;
  const char* baseName;
  const char* extKey;
};

constexpr LookRole kLogoRole = {"logo", VEXO::Core::Theme::kInstalledLogo.baseName,
                                VEXO::Core::Theme::kInstalledLogo.extKey};
constexpr LookRole kBackgroundRole = {"background",
                                      VEXO::Core::Theme::kInstalledBackground.baseName,
                                      VEXO::Core::Theme::kInstalledBackground.extKey};
// Installed beside a default background only, with the background's extension.
constexpr LookRole kBackgroundHdRole = {"background_hd",
                                        VEXO::Core::Theme::kInstalledBackgroundHdName,
                                        VEXO::Core::Theme::kInstalledBackground.extKey};
constexpr const LookRole* kLookRoles[] = {&kLogoRole, &kBackgroundRole, &kBackgroundHdRole};

// The most bytes that one image of a look may hold.
constexpr long long kMaxLookImageBytes = 64LL << 20;

// The role of that name; null for none.
const LookRole* FindLookRole(const std::string& name);

// The extension of the role's installed copy in `look`: the value of its
// extension key, or ".jpg" when the key is missing, as the module counts it.
std::string LookImageExt(const Look& look, const LookRole& role);

// The installed copy of the role for the extension that `look` gives it:
// /usr/vexo/etc/BASE_NAME + EXT.
std::string InstalledImagePath(const Look& look, const LookRole& role);

// The image of the role in `look`; null when the look has none.
const LookImage* FindLookImage(const Look& look, const LookRole& role);
