// The names and places of a look's images.
#include "theme/look.h"

// Resolves a role name to its role, and a role to its extension, installed path and image within
// one look.
const LookRole* FindLookRole(const std::string& name) {
  for (const LookRole* role : kLookRoles) {
    if (name == role->name) return role;
  }
  return nullptr;
}

std::string LookImageExt(const Look& look, const LookRole& role) {
  auto found = look.keys.find(role.extKey);
  return found != look.keys.end() ? found->second : VEXO::Core::Theme::kDefaultImageExt;
}

// No dot is added: an extension key holding ".png" gives the base name followed by ".png".
std::string InstalledImagePath(const Look& look, const LookRole& role) {
  return std::string(VEXO::Core::Theme::kInstalledImageDir) + "/" + role.baseName +
         LookImageExt(look, role);
}

const LookImage* FindLookImage(const Look& look, const LookRole& role) {
  auto found = look.images.find(role.name);
  // Points into `look.images`, so it lasts only as long as that entry.
  return found != look.images.end() ? &found->second : nullptr;
}
