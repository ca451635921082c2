// Reading urlencoded text the way browsers write it.
#include "front/form_fields.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(const std::string& text, size_t begin, size_t end) {
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    int high = c == '%' && end - i > 2 ? HexValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (c == '+') {
      out += ' ';
    } else if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void AddUrlEncodedFields(const std::string& text, FormFields* fields) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      size_t equals = text.find('=', start);
      if (equals > end) equals = end;
      std::string name = Decode(text, start, equals);
      std::string value = equals < end ? Decode(text, equals + 1, end) : std::string();
      fields->emplace_back(std::move(name), std::move(value));
    }
    start = end + 1;
  }
}
