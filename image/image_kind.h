// What the three image operations share: the check of the `type` parameter, the
// history it names, and the mapping from a client's position to a history slot.
#pragma once

#include <string>

namespace VEXO {
namespace Core {
namespace Theme {

constexpr int kImagePathSize = 4096;
constexpr int kImageExtSize = 8;

// Validator of `type`: "login_logo", "login_background" or "background" in any
// letter case, nothing else.
bool IsValidImageType(const std::string& type);

// The login history's kind word ("logo" or "background") for a checked `type`,
// or null when `type` names the user's wallpaper history.
const char* LoginKindWord(const std::string& type);

// The slot of `position` (0 = newest) in a history whose newest entry is in
// slot `indexKey`; the slots form a ring, so 7 follows 0 going back.
int SlotOfPosition(int indexKey, int position);

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
