// Reading a harness's input as text.
#include "fuzz_input.h"

// Turns a harness's raw bytes into text and takes it apart. Lines end at "\n" only, so a "\r"
// stays in them, and escapes are decoded in a separate step, so that "%0A" can put a newline
// inside a line already cut.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string InputText(const uint8_t* data, size_t size) {
  return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

std::string TakeLine(std::string* text) {
  // Without a newline the whole text is taken, and later calls return "", just as an empty line
  // does.
  size_t newline = text->find('\n');
  std::string line = text->substr(0, newline);
  text->erase(0, newline == std::string::npos ? std::string::npos : newline + 1);
  return line;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the
    // end is kept.
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t newline; (newline = text.find('\n', start)) != std::string::npos;
       start = newline + 1) {
    lines.push_back(text.substr(start, newline - start));
  }
  // Runs even after a final newline: "a\n" gives "a" and "".
  lines.push_back(text.substr(start));
  return lines;
}
