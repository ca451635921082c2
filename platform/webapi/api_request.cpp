// The request side of the host framework: text parameters and how they are read
// as strings, integers and booleans.
#include "webapi.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <utility>

namespace VEXO {

namespace {

// Reads an optional "-" and at least one decimal digit, nothing before or after,
// and only values that fit an int.
bool ParseInt(const std::string& text, int* out) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && text[pos] == '-') {
    negative = true;
    ++pos;
  }
  if (pos == text.size()) return false;
  // Accumulate on the negative side: INT_MIN has no positive counterpart.
  long long value = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c < '0' || c > '9') return false;
    value = value * 10 - (c - '0');
    if (value < INT_MIN) return false;
  }
  if (!negative) {
    value = -value;
    if (value > INT_MAX) return false;
  }
  *out = static_cast<int>(value);
  return true;
}

struct BoolWord {
  const char* word;
  bool value;
};

// The words clients and people use for a switch; anything else is unreadable
// rather than false, so that a typo is refused instead of switching off.
constexpr BoolWord kBoolWords[] = {
    {"true", true}, {"1", true}, {"yes", true}, {"on", true},
    {"false", false}, {"0", false}, {"no", false}, {"off", false},
};

bool ParseBool(const std::string& text, bool* out) {
  const char* s = text.c_str();
  if (text.size() != strlen(s)) return false;
  for (const BoolWord& word : kBoolWords) {
    if (strcasecmp(s, word.word) == 0) {
      *out = word.value;
      return true;
    }
  }
  return false;
}

// The common shape of the three typed reads: absent, unreadable, refused, or read.
template <typename T, typename Parse, typename Check>
APIParameter<T> ReadParam(const Json::Value& params, const std::string& name,
                          PARAM_NECESSITY necessity, Parse parse, Check check) {
  const Json::Value* raw = params.find(name.data(), name.data() + name.size());
  if (raw == nullptr) return APIParameter<T>(false, necessity == PARAM_REQUIRED, T{});
  T value{};
  if (!raw->isString() || !parse(raw->asString(), &value)) {
    return APIParameter<T>(true, true, T{});
  }
  bool refused = check != nullptr && !check(value);
  return APIParameter<T>(true, refused, std::move(value));
}

bool ParseString(const std::string& text, std::string* out) {
  *out = text;
  return true;
}

}  // namespace

APIRequest::APIRequest(std::string loginUserName, std::string preferenceDir)
    : loginUserName_(std::move(loginUserName)), preferenceDir_(std::move(preferenceDir)) {}

void APIRequest::SetParam(const std::string& name, const std::string& value) {
  params_[name] = value;
}

void APIRequest::AddFile(const std::string& field, const std::string& fileName,
                         const std::string& tmpPath) {
  SetParam(field, fileName);
  SetParam(field + "_tmp", tmpPath);
}

APIParameter<std::string> APIRequest::GetAndCheckString(const std::string& name,
                                                        PARAM_NECESSITY necessity,
                                                        StringCheck check) const {
  return ReadParam<std::string>(params_, name, necessity, ParseString, check);
}

APIParameter<int> APIRequest::GetAndCheckInt(const std::string& name, PARAM_NECESSITY necessity,
                                             IntCheck check) const {
  return ReadParam<int>(params_, name, necessity, ParseInt, check);
}

APIParameter<bool> APIRequest::GetAndCheckBool(const std::string& name, PARAM_NECESSITY necessity,
                                               BoolCheck check) const {
  return ReadParam<bool>(params_, name, necessity, ParseBool, check);
}

Json::Value APIRequest::GetParam(const std::string& name, const Json::Value& defaultValue) const {
  const Json::Value* raw = params_.find(name.data(), name.data() + name.size());
  return raw != nullptr ? *raw : defaultValue;
}

std::string APIRequest::GetLoginUserName() const { return loginUserName_; }

std::string APIRequest::GetPreferenceDir() const { return preferenceDir_; }

}  // namespace VEXO
