// Reading a harness's input as text: lines, and values written with %XX for
// the bytes a line cannot hold, so that seeds stay readable files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

// The input's bytes as a string.
std::string InputText(const uint8_t* data, size_t size);

// Takes the text up to the first "\n" (or the end) off the front of `text` and
// returns it, without the "\n".
std::string TakeLine(std::string* text);

// `text` with each "%" followed by two hexadecimal digits replaced by the byte
// they name; any other "%" stands for itself.
std::string PercentDecode(const std::string& text);

// `text` split at every "\n"; n newlines give n + 1 parts.
std::vector<std::string> SplitLines(const std::string& text);
