// The compact JSON writer of the answer envelopes. Integers and text are
// written here; reals are left to JsonCpp's own formatting, whose rounding
// and spelling of special values the envelopes must keep.
#include "json_compact.h"

#include <json/writer.h>

#include <charconv>

namespace VEXO {

namespace {

template <typename Integer>
void AppendInteger(Integer number, std::string* out) {
  char digits[24];  // the longest 64-bit integer with its sign is 20 bytes
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  out->append(digits, end.ptr);
}

// The escape JsonCpp writes for byte `c`, or nullptr for a byte written as it
// is. Only '"', '\\' and the control bytes below 0x20 are escaped.
const char* EscapeOf(unsigned char c) {
  static const char* const kControl[0x20] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
  };
  if (c < 0x20) return kControl[c];
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  return nullptr;
}

// The bytes [begin, end) between quotes, runs of plain bytes appended whole.
void AppendQuoted(const char* begin, const char* end, std::string* out) {
  out->push_back('"');
  const char* plain = begin;
  for (const char* at = begin; at != end; ++at) {
    const char* escape = EscapeOf(static_cast<unsigned char>(*at));
    if (escape == nullptr) continue;
    out->append(plain, at);
    out->append(escape);
    plain = at + 1;
  }
  out->append(plain, end);
  out->push_back('"');
}

void AppendValue(const Json::Value& value, std::string* out);

void AppendArray(const Json::Value& array, std::string* out) {
  out->push_back('[');
  const Json::ArrayIndex size = array.size();
  for (Json::ArrayIndex index = 0; index < size; ++index) {
    if (index > 0) out->push_back(',');
    AppendValue(array[index], out);
  }
  out->push_back(']');
}

// Members in the order the object holds them, which is the order JsonCpp
// writes them in: by their keys' bytes, as unsigned, a prefix first.
void AppendObject(const Json::Value& object, std::string* out) {
  out->push_back('{');
  bool first = true;
  for (Json::ValueConstIterator member = object.begin(); member != object.end(); ++member) {
    if (!first) out->push_back(',');
    first = false;
    const char* keyEnd = nullptr;
    const char* key = member.memberName(&keyEnd);
    AppendQuoted(key, keyEnd, out);
    out->push_back(':');
    AppendValue(*member, out);
  }
  out->push_back('}');
}

void AppendValue(const Json::Value& value, std::string* out) {
  switch (value.type()) {
    case Json::nullValue:
      out->append("null");
      break;
    case Json::booleanValue:
      out->append(value.asBool() ? "true" : "false");
      break;
    case Json::intValue:
      AppendInteger(value.asLargestInt(), out);
      break;
    case Json::uintValue:
      AppendInteger(value.asLargestUInt(), out);
      break;
    case Json::realValue:
      out->append(Json::valueToString(value.asDouble()));
      break;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      AppendQuoted(begin, end, out);
      break;
    }
    case Json::arrayValue:
      AppendArray(value, out);
      break;
    case Json::objectValue:
      AppendObject(value, out);
      break;
  }
}

}  // namespace

void AppendCompactJson(const Json::Value& value, std::string* out) { AppendValue(value, out); }

}  // namespace VEXO
