// The checks of a look's keys. They take what the module's set takes, so that a
// restore or an import that would be refused half-way is refused before it
// starts.
#include "theme/look_keys.h"

#include <strings.h>

#include <cctype>
#include <initializer_list>

namespace {

// Decides whether a login set would take a key's value, and translates old style names into
// current ones. CheckKeyValue tests the length, then embedded NUL bytes, then the form of the key
// through IsAllowed; an empty answer means that the value is accepted. Words such as "dark" match
// in any case, whereas the old names match in lower case alone.
bool IsWord(const std::string& value, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (value.size() == std::char_traits<char>::length(word) && strcasecmp(value.c_str(), word) == 0) {
      return true;
    }
  }
  return false;
}

bool IsOldStyle(const std::string& value) {
  return value == "tpl1" || value == "tpl2" || value == "tpl3" || value == "tpl4";
}

bool IsColor(const std::string& value) {
  // Takes "#fff" or "#1a2b3c". The length is tested first, so value[0] exists when it is read.
  if ((value.size() != 4 && value.size() != 7) || value[0] != '#') return false;
  for (size_t i = 1; i < value.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return false;
  }
  return true;
}

// Takes a dot and at least one letter or digit: ".png" passes, while "." and ".tar.gz" do not.
bool IsExtension(const std::string& value) {
  if (value.size() < 2 || value[0] != '.') return false;
  for (size_t i = 1; i < value.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(value[i]))) return false;
  }
  return true;
}

bool IsAllowed(const LookKey& key, const std::string& value) {
  switch (key.form) {
    case KeyForm::kText:
    // Any text will do for a switch, because SwitchIsOn reads whatever is not "yes" as off.
    case KeyForm::kSwitch:
      return true;
    case KeyForm::kStyle:
      return IsWord(value, {"light", "dark"}) || IsOldStyle(value);
    case KeyForm::kLogoPosition:
      return IsWord(value, {"left", "center", "right"});
    case KeyForm::kBackgroundPosition:
      return IsWord(value, {"center", "fill", "fit", "stretch", "tile"});
    case KeyForm::kColor:
      return IsColor(value);
    case KeyForm::kExtension:
      return IsExtension(value);
    case KeyForm::kBackgroundSource:
      return IsWord(value, {"history", "fromNQ", "default"});
  }
  return false;
}

}  // namespace

const LookKey* FindLookKey(const std::string& name) {
  for (const LookKey& key : kLookKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

std::string CheckKeyValue(const LookKey& key, const std::string& value) {
  // Counts bytes, not characters, so an accented letter in UTF-8 uses up two or more.
  if (value.size() > key.maxBytes) {
    return std::string("the value of ") + key.name + " is longer than " +
           std::to_string(key.maxBytes) + " bytes";
  }
  // The NUL test stands apart because IsAllowed lets any free text through.
  if (value.find('\0') != std::string::npos || !IsAllowed(key, value)) {
    return std::string(key.name) + " holds \"" + value + "\", which a login set does not take";
  }
  return "";
}

std::string SetValueOf(const LookKey& key, const std::string& value) {
  if (key.form != KeyForm::kStyle || !IsOldStyle(value)) return value;
  // "tpl1" and "tpl2" become "light", "tpl3" and "tpl4" become "dark"; other values were returned
  // unchanged above.
  return value == "tpl1" || value == "tpl2" ? "light" : "dark";
}

// "YES" is on; "1", "true" and an empty value are off.
bool SwitchIsOn(const std::string& value) { return strcasecmp(value.c_str(), "yes") == 0; }
