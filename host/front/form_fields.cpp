// Reading urlencoded text the way browsers write it. The one place of the host
// that splits query strings and form bodies into pairs and decodes them.
#include "front/form_fields.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(const std::string& text, size_t begin, size_t end, bool plusIsSpace) {
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    int high = c == '%' && end - i > 2 ? HexValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (c == '+' && plusIsSpace) {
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

// Calls `use(nameBegin, nameEnd, valueBegin, valueEnd)` for each pair of
// `text`, in order; a pair without "=" has an empty value at its end.
template <typename Use>
void ForEachPair(const std::string& text, Use use) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      size_t equals = text.find('=', start);
      if (equals > end) equals = end;
      use(start, equals, equals < end ? equals + 1 : end, end);
    }
    start = end + 1;
  }
}

}  // namespace

void AddUrlEncodedFields(const std::string& text, FormFields* fields) {
  ForEachPair(text, [&](size_t nameBegin, size_t nameEnd, size_t valueBegin, size_t valueEnd) {
    fields->emplace_back(Decode(text, nameBegin, nameEnd, true),
                         Decode(text, valueBegin, valueEnd, true));
  });
}

std::vector<std::string> EncodedFieldNames(const std::string& text) {
  std::vector<std::string> names;
  ForEachPair(text, [&](size_t nameBegin, size_t nameEnd, size_t, size_t) {
    names.push_back(text.substr(nameBegin, nameEnd - nameBegin));
  });
  return names;
}

std::string DecodeUrlPath(const std::string& path) { return Decode(path, 0, path.size(), false); }

const std::string* FindField(const FormFields& fields, const std::string& name) {
  const std::string* found = nullptr;
  for (const auto& field : fields) {
    if (field.first == name) found = &field.second;
  }
  return found;
}
