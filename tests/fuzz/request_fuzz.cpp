// The host's typed reads of request fields and the login set request's checks,
// against a small model of what they promise. An input is one field a line,
// NAME=VALUE, both with %XX escapes (a line without "=" is a field with an
// empty value; a later line of the same name replaces an earlier one).
// - GetAndCheckInt, GetAndCheckBool and GetAndCheckString, required or optional,
//   with a validator or without, give the model's IsSet, IsInvalid and Get for
//   every field sent and for one that is absent; GetParam gives the raw text.
// - LoginConfigHandler::GetAndValidateParams gives the model's verdict and
//   parameter object, the members written before a refusal included.
#include "fuzz_harness.h"
#include "fuzz_input.h"
#include "login_config_handler.h"
#include "webapi.h"

#include <climits>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace {

using VEXO::APIParameter;
using VEXO::APIRequest;
using VEXO::PARAM_OPTIONAL;
using VEXO::PARAM_REQUIRED;
using Fields = std::map<std::string, std::string>;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An optional "-" and one or more decimal digits, within int's range.
std::optional<int> ModelInt(const std::string& text) {
  size_t digits = text.compare(0, 1, "-") == 0 ? 1 : 0;
  if (digits == text.size()) return std::nullopt;
  for (size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  size_t significant = text.find_first_not_of('0', digits);
  if (significant == std::string::npos) return 0;
  if (text.size() - significant > 10) return std::nullopt;
  long long value = std::stoll(text.substr(significant));
  if (digits == 1) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// "true", "false" in any letter case, "1" or "0".
std::optional<bool> ModelBool(const std::string& text) {
  std::string lower = Lower(text);
  if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") return true;
  if (lower == "false" || lower == "0" || lower == "no" || lower == "off") return false;
  return std::nullopt;
}

bool IsEven(const int& value) { return value % 2 == 0; }
bool IsTrue(const bool& value) { return value; }
bool IsShort(const std::string& value) { return value.size() < 8; }

// Checks one typed read against the model: `read` is what the model could make
// of the text (nullopt: unreadable), `check` the validator passed or null.
template <typename T, typename Check>
void CheckRead(const APIParameter<T>& got, const Fields& fields, const std::string& name,
               bool required, const std::optional<T>& read, Check check, const char* what) {
  bool sent = fields.count(name) > 0;
  bool invalid = sent ? !read || (check != nullptr && !check(*read)) : required;
  T value = sent && read ? *read : T{};
  FUZZ_CHECK(got.IsSet() == sent && got.IsInvalid() == invalid && got.Get() == value,
             "%s of [%s]: set %d invalid %d, expected set %d invalid %d", what, name.c_str(),
             got.IsSet(), got.IsInvalid(), sent, invalid);
}

void CheckTypedReads(const APIRequest& request, const Fields& fields, const std::string& name) {
  auto found = fields.find(name);
  const std::string text = found != fields.end() ? found->second : std::string();
  const std::optional<int> number = ModelInt(text);
  const std::optional<bool> flag = ModelBool(text);
  for (bool required : {false, true}) {
    VEXO::PARAM_NECESSITY necessity = required ? PARAM_REQUIRED : PARAM_OPTIONAL;
    CheckRead(request.GetAndCheckInt(name, necessity, nullptr), fields, name, required, number,
              static_cast<APIRequest::IntCheck>(nullptr), "GetAndCheckInt");
    CheckRead(request.GetAndCheckInt(name, necessity, IsEven), fields, name, required, number,
              IsEven, "GetAndCheckInt with a check");
    CheckRead(request.GetAndCheckBool(name, necessity, nullptr), fields, name, required, flag,
              static_cast<APIRequest::BoolCheck>(nullptr), "GetAndCheckBool");
    CheckRead(request.GetAndCheckBool(name, necessity, IsTrue), fields, name, required, flag,
              IsTrue, "GetAndCheckBool with a check");
    CheckRead(request.GetAndCheckString(name, necessity, IsShort), fields, name, required,
              std::optional<std::string>(text), IsShort, "GetAndCheckString");
  }
  Json::Value raw = request.GetParam(name, Json::Value());
  FUZZ_CHECK(found != fields.end() ? raw == Json::Value(text) : raw.isNull(),
             "GetParam of [%s]", name.c_str());
}

// The login set request's checks, step by step as the method is described:
// `object` receives the members in the order they are written, and the
// verdict is false at the first refused value.
class LoginSetModel {
 public:
  explicit LoginSetModel(const Fields& fields) : fields_(fields) {}

  bool Validate(Json::Value& object) const {
    TakeText("login_title", object);
    TakeText("weather_info", object);
    if (Sent("login_style") && !TakeChecked("login_style", {"light", "dark"}, object)) {
      return false;
    }
    if (Sent("enable_logo_customize")) {
      if (!Readable("enable_logo_customize")) return false;
      if (Switch("enable_logo_customize") &&
          !TakeImage("logo", {"history", "fromNQ"}, {"left", "center", "right"}, object)) {
        return false;
      }
      object["enable_logo_customize"] = Switch("enable_logo_customize");
    }
    if (Sent("enable_background_customize")) {
      if (!Readable("enable_background_customize") ||
          (Sent("only_background_color") && !Readable("only_background_color"))) {
        return false;
      }
      if (Switch("enable_background_customize") &&
          !TakeImage("background", {"history", "fromNQ", "default"},
                     {"center", "fill", "fit", "stretch", "tile"}, object)) {
        return false;
      }
      object["enable_background_customize"] = Switch("enable_background_customize");
      object["only_background_color"] = Switch("only_background_color");
    }
    if (Sent("background_color")) {
      if (!IsColor(Text("background_color"))) return false;
      object["background_color"] = Text("background_color");
    }
    return true;
  }

 private:
  bool Sent(const std::string& name) const { return fields_.count(name) > 0; }
  std::string Text(const std::string& name) const { return Sent(name) ? fields_.at(name) : ""; }
  // What the host makes of a switch: false when absent. A switch that is sent
  // but is no boolean word refuses the request.
  bool Switch(const std::string& name) const { return ModelBool(Text(name)).value_or(false); }
  bool Readable(const std::string& name) const { return ModelBool(Text(name)).has_value(); }

  static bool IsColor(const std::string& text) {
    if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return false;
    return text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  }

  void TakeText(const std::string& name, Json::Value& object) const {
    if (Sent(name)) object[name] = Text(name);
  }

  bool TakeChecked(const std::string& name, std::initializer_list<const char*> words,
                   Json::Value& object) const {
    for (const char* word : words) {
      if (Lower(Text(name)) == Lower(word)) {
        object[name] = Text(name);
        return true;
      }
    }
    return false;
  }

  // The source pair and the position behind a switch that is on.
  bool TakeImage(const std::string& image, std::initializer_list<const char*> types,
                 std::initializer_list<const char*> positions, Json::Value& object) const {
    const std::string type = image + "_type";
    const std::string path = image + "_path";
    const std::string position = image + "_position";
    if (Sent(type) && Sent(path)) {
      if (!TakeChecked(type, types, object)) return false;
      object[path] = Text(path);
    }
    return !Sent(position) || TakeChecked(position, positions, object);
  }

  const Fields& fields_;
};

Fields ParseFields(const std::string& text) {
  Fields fields;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) continue;
    size_t equals = line.find('=');
    std::string name = PercentDecode(line.substr(0, equals));
    fields[name] = equals == std::string::npos ? "" : PercentDecode(line.substr(equals + 1));
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fields fields = ParseFields(InputText(data, size));
  APIRequest request("admin", "/usr/vexo/preference/admin");
  for (const auto& field : fields) request.SetParam(field.first, field.second);

  for (const auto& field : fields) CheckTypedReads(request, fields, field.first);
  CheckTypedReads(request, fields, "a field nobody sent");

  Json::Value expected(Json::objectValue);
  const bool expectedVerdict = LoginSetModel(fields).Validate(expected);
  Json::Value got(Json::objectValue);
  VEXO::APIResponse response;
  const bool verdict =
      VEXO::Core::Theme::LoginConfigHandler(&request, &response).GetAndValidateParams(got);
  FUZZ_CHECK(verdict == expectedVerdict && got == expected,
             "GetAndValidateParams gave %d %s, the model %d %s", verdict,
             got.toStyledString().c_str(), expectedVerdict, expected.toStyledString().c_str());
  return 0;
}
