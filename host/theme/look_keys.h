// The login page's keys of the settings file that a look holds (every one but
// the two sequence numbers, which only the module advances), and which values
// of each a login set can bring back.
#pragma once

#include <cstddef>
#include <string>

enum class KeyForm {
  kText,                // free text of at most `maxBytes` bytes
  kSwitch,              // "yes" in any letter case is on, anything else off
  kStyle,               // "light" or "dark" in any case, or tpl1 to tpl4 as the login get reads them
  kLogoPosition,        // left, center, right, in any case
  kBackgroundPosition,  // center, fill, fit, stretch, tile, in any case
  kColor,               // "#" and 3 or 6 hexadecimal digits
  kExtension,           // an installed image's extension: "." and up to 14 bytes
  kBackgroundSource,    // history, fromNQ or default, in any case: kept, never set back
};

struct LookKey {
  const char* name;       // the key of the settings file
  KeyForm form;
  const char* fallback;   // what the login get counts when the key is missing
  size_t maxBytes;        // the longest value a set stores
};

constexpr LookKey kLookKeys[] = {
    // name                          form                            fallback   maxBytes
    {"custom_login_title",           KeyForm::kText,                 "",        255},
    {"weather_info",                 KeyForm::kText,                 "display", 15},
    {"login_style",                  KeyForm::kStyle,                "light",   7},
    {"login_logo_customize",         KeyForm::kSwitch,               "no",      255},
    {"login_logo_position",          KeyForm::kLogoPosition,         "center",  255},
    {"login_logo_ext",               KeyForm::kExtension,            ".jpg",    15},
    {"login_background_customize",   KeyForm::kSwitch,               "no",      255},
    {"login_only_bgcolor",           KeyForm::kSwitch,               "no",      255},
    {"login_background_position",    KeyForm::kBackgroundPosition,   "center",  255},
    {"login_background_color",       KeyForm::kColor,                "#FFFFFF", 255},
    {"login_background_ext",         KeyForm::kExtension,            ".jpg",    15},
    {"login_background_type",        KeyForm::kBackgroundSource,     "",        255},
};

// The key of that name; null for none.
const LookKey* FindLookKey(const std::string& name);

// Empty when `value` is a value of `key` that a set can bring back; otherwise
// why not, naming the key and the value.
std::string CheckKeyValue(const LookKey& key, const std::string& value);

// `value` as a set takes it back: a style tpl1 or tpl2 becomes "light", tpl3 or
// tpl4 "dark", as the login get shows them; every other value stays as it is.
std::string SetValueOf(const LookKey& key, const std::string& value);

// True for a switch's value that is on.
bool SwitchIsOn(const std::string& value);
