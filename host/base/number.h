// Reading a number that comes from outside (a command line, a request, an
// environment variable, a file another program wrote) by one strict rule.
#pragma once

#include <charconv>
#include <string_view>
#include <type_traits>

// Reads `text` as a whole number from `min` to `max` into `value`: one or more
// ASCII digits and nothing else. No sign, no blanks, no other base; leading
// zeros are allowed ("007" is 7). False, leaving `value` as it was, for
// anything else, and for a number out of the bounds or of `T`'s range.
template <typename T>
bool ReadNumber(std::string_view text, T min, T max, T* value) {
  static_assert(std::is_integral<T>::value, "a whole number");
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  T read{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (error != std::errc() || end != text.data() + text.size() || read < min || read > max) {
    return false;
  }
  *value = read;
  return true;
}
