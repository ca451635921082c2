// Reads the settings as the module does, one key at a time through qlibc, and
// looks for the installed copies where the module puts them.
#include "theme/installed_look.h"

#include "qlibc.h"
#include "theme/look_keys.h"

#include <sys/stat.h>

#include <vector>

Status ReadInstalledLook(Look* look) {
  *look = Look();
  std::vector<char> value(4096);
  for (const LookKey& key : kLookKeys) {
    int found = QLIBCFileGetKeyValue(VEXO::Core::Theme::kSettingsFile, key.name, value.data(),
                                     static_cast<int>(value.size()), 0);
    if (found < 0) {
      return Status::Error(std::string("cannot read ") + key.name + " of " +
                           VEXO::Core::Theme::kSettingsFile);
    }
    if (found > 0) look->keys[key.name] = value.data();
  }
  for (const LookRole* role : kLookRoles) {
    std::string path = InstalledImagePath(*look, *role);
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      look->images[role->name] = {"", 0, path};
    }
  }
  // A high-resolution copy means something only beside its background (an
  // installation that failed half-way may leave one alone).
  if (FindLookImage(*look, kBackgroundRole) == nullptr) look->images.erase(kBackgroundHdRole.name);
  return Status::Ok();
}
