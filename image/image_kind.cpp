// The `type` parameter of the image operations and the history slots it leads
// to, as image_kind.h states them.
#include "image_kind.h"

#include "image_selector.h"

#include <strings.h>

#include <cstdio>

namespace VEXO {
namespace Core {
namespace Theme {

bool IsValidImageType(const std::string& type) {
  char value[kImagePathSize] = {};
  snprintf(value, sizeof(value), "%s", type.c_str());
  return strcasecmp(value, "login_logo") == 0 || strcasecmp(value, "login_background") == 0 ||
         strcasecmp(value, "background") == 0;
}

const char* LoginKindWord(const std::string& type) {
  if (strncasecmp(type.c_str(), "login", 5) != 0) {
    return nullptr;
  }
  return strcasecmp(type.c_str(), "login_logo") == 0 ? "logo" : "background";
}

int SlotOfPosition(int indexKey, int position) {
  int slot = indexKey - position;
  return slot < 0 ? slot + ImageSelectorUtils::kSlotCount : slot;
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
