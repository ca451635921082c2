// Reading UTF-8 one character at a time, by the table of well-formed byte
// sequences of the Unicode standard (no overlong forms, no surrogates, nothing
// above U+10FFFF).
#include "utf8_text.h"

#include <cstring>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

// The bytes at the start of a text: a whole character, or the longest run that
// some character could begin with (at least one byte). `endedEarly` tells that
// such a run stopped only because the text did.
struct Unit {
  size_t length;
  bool whole;
  bool endedEarly;
};

Unit NextUnit(const unsigned char* s, size_t size) {
  const unsigned char lead = s[0];
  if (lead < 0x80) return {1, true, false};
  size_t need = 0;
  unsigned char low = 0x80;   // the range of the second byte; the later
  unsigned char high = 0xBF;  // ones are always 0x80 to 0xBF
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms exist
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;   // shorter forms exist
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {1, false, false};
  }
  size_t got = 1;
  while (got < need && got < size) {
    const unsigned char c = s[got];
    if (c < (got == 1 ? low : 0x80) || c > (got == 1 ? high : 0xBF)) break;
    ++got;
  }
  return {got, got == need, got < need && got == size};
}

}  // namespace

size_t DropSplitCharacter(char* text, size_t length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t pos = 0;
  while (pos < length) {
    const Unit unit = NextUnit(bytes + pos, length - pos);
    if (unit.endedEarly) break;
    pos += unit.length;
  }
  text[pos] = '\0';
  return pos;
}

std::string ValidUtf8(const char* text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  std::string valid;
  const size_t size = std::strlen(text);
  size_t pos = 0;
  while (pos < size) {
    const Unit unit = NextUnit(bytes + pos, size - pos);
    if (unit.whole) {
      valid.append(text + pos, unit.length);
    } else {
      valid.append(kReplacement);
    }
    pos += unit.length;
  }
  return valid;
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
