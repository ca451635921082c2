// The get method of the login API: the login page settings as one object, each
// member read from the settings file on its own and given its default when unset.
#include "login_config_handler.h"
#include "login_settings.h"
#include "qlibc.h"
#include "utf8_text.h"

#include <strings.h>

#include <cstring>
#include <utility>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

enum class Form { kText, kStyle, kSwitch, kNumber };

struct Member {
  const char* name;
  const char* key;
  Form form;
  Json::Value fallback;
};

// Stored text as the answer carries it. The file may have been edited by hand,
// and JSON clients refuse anything but UTF-8, so ill-formed bytes are shown as
// U+FFFD. A value that filled the buffer was probably cut by the read, and a
// character that the cut split is dropped rather than shown so.
std::string AnswerText(char* stored, size_t bufferSize) {
  const size_t length = std::strlen(stored);
  if (length == bufferSize - 1) DropSplitCharacter(stored, length);
  return ValidUtf8(stored);
}

// Older firmware stored the look as a template name; those four map onto the
// two looks, anything else is shown as stored.
Json::Value MapStyle(const std::string& stored) {
  if (stored == "tpl1" || stored == "tpl2") return "light";
  if (stored == "tpl3" || stored == "tpl4") return "dark";
  return stored;
}

Json::Value Convert(Form form, char* stored, size_t bufferSize) {
  switch (form) {
    case Form::kStyle:
      return MapStyle(AnswerText(stored, bufferSize));
    case Form::kSwitch:
      return strcasecmp(stored, "yes") == 0;
    case Form::kNumber:
      return ParseSettingInt(stored);
    case Form::kText:
      break;
  }
  return AnswerText(stored, bufferSize);
}

}  // namespace

void LoginConfigHandler::Get() {
  // Made once: the defaults are JSON values, which cost allocations to make.
  static const Member members[] = {
      {"login_title", "custom_login_title", Form::kText, ""},
      {"weather_info", "weather_info", Form::kText, "display"},
      {"login_style", "login_style", Form::kStyle, "light"},
      {"enable_logo_customize", "login_logo_customize", Form::kSwitch, false},
      {"logo_position", "login_logo_position", Form::kText, "center"},
      {"logo_seq", "login_logo_seq", Form::kNumber, 0},
      {"enable_background_customize", "login_background_customize", Form::kSwitch, false},
      {"only_background_color", "login_only_bgcolor", Form::kSwitch, false},
      {"background_position", "login_background_position", Form::kText, "center"},
      {"background_color", "login_background_color", Form::kText, "#FFFFFF"},
      {"background_seq", "login_background_seq", Form::kNumber, 0},
  };
  Json::Value result(Json::objectValue);
  char value[256];
  std::memset(value, 0, sizeof(value));
  for (const Member& member : members) {
    bool stored = QLIBCFileGetKeyValue(kSettingsFile, member.key, value, sizeof(value), 0) > 0;
    result[member.name] = stored ? Convert(member.form, value, sizeof(value)) : member.fallback;
  }
  response->SetSuccess(std::move(result));
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
