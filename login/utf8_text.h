// UTF-8 for the login settings: text cut to a fixed buffer must not end inside
// a character, and text read back from the settings file, which may have been
// edited by hand, must reach the client as valid UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace VEXO {
namespace Core {
namespace Theme {

// For `text`, the first `length` bytes of a longer text cut at a bound:
// removes the bytes at its end that begin a character without finishing it,
// the character that the cut split, so that what is left ends after a whole
// character. Other bytes that belong to no character (text that is not UTF-8
// to begin with) stay. Returns the new length and writes a NUL there.
size_t DropSplitCharacter(char* text, size_t length);

// `text` with each ill-formed UTF-8 sequence replaced by U+FFFD, one for each
// maximal subpart (Unicode's recommended practice: "\xE2\x82" gives one, a
// stray "\xC0\x80" two). Well-formed text comes back unchanged.
std::string ValidUtf8(const char* text);

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
