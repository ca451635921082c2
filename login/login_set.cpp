// The set method of the login API: a checked request applied step by step,
// title, weather, style, logo, background; the first failing step ends the call
// and what earlier steps wrote stays.
#include "error_codes.h"
#include "login_config_handler.h"
#include "login_settings.h"
#include "qlibc.h"
#include "utf8_text.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

const char* YesNo(bool on) { return on ? "yes" : "no"; }

// Fills the zero-filled `buffer` with as much of `text` as fits, cut after a
// whole character: a cut inside one would store bytes that are no text.
void CopyWholeCharacters(char* buffer, size_t size, const std::string& text) {
  std::memset(buffer, 0, size);
  const int full = std::snprintf(buffer, size, "%s", text.c_str());
  if (full >= 0 && static_cast<size_t>(full) >= size) DropSplitCharacter(buffer, size - 1);
}

// Stores `value` under `key`, cut to what fits a buffer of Size bytes.
template <size_t Size>
bool SetCutValue(const char* key, const std::string& value) {
  char buffer[Size];
  CopyWholeCharacters(buffer, sizeof(buffer), value);
  return QLIBCINFOSetKeyValue(key, buffer) >= 0;
}

bool SetKey(const char* key, const char* value) { return QLIBCINFOSetKeyValue(key, value) >= 0; }

}  // namespace

void LoginConfigHandler::Set() {
  Json::Value params(Json::objectValue);
  if (!GetAndValidateParams(params)) {
    response->SetError(kErrorBadParam, Json::Value());
    return;
  }
  struct TextStep {
    const char* name;
    bool (LoginConfigHandler::*apply)(const std::string&);
  };
  const TextStep textSteps[] = {
      {"login_title", &LoginConfigHandler::SetLoginTitle},
      {"weather_info", &LoginConfigHandler::SetLoginWeather},
      {"login_style", &LoginConfigHandler::SetLoginStyle},
  };
  for (const TextStep& step : textSteps) {
    if (!params.isMember(step.name)) continue;
    if (!(this->*step.apply)(request->GetParam(step.name, Json::Value()).asString())) {
      response->SetError(kErrorApply, Json::Value());
      return;
    }
  }
  if (params.isMember("enable_logo_customize") && !SetLoginLogo(params)) {
    response->SetError(kErrorApply, Json::Value());
    return;
  }
  if (!SetLoginBackground(params)) {
    response->SetError(kErrorApply, Json::Value());
    return;
  }
  response->SetSuccess(Json::Value());
}

bool LoginConfigHandler::SetLoginTitle(const std::string& title) {
  char buffer[256];
  CopyWholeCharacters(buffer, sizeof(buffer), title);
  if (QLIBCStrTrimSpace(buffer, 0) < 0) {
    syslog(LOG_ERR, "%s:%d Failed to trim login title", kLoginLogName, __LINE__);
    return false;
  }
  return SetKey("custom_login_title", buffer);
}

bool LoginConfigHandler::SetLoginWeather(const std::string& value) {
  return SetCutValue<16>("weather_info", value);
}

bool LoginConfigHandler::SetLoginStyle(const std::string& value) {
  return SetCutValue<8>("login_style", value);
}

bool LoginConfigHandler::SetLoginLogo(const Json::Value& params) {
  if (!params["enable_logo_customize"].asBool()) return SetKey("login_logo_customize", "no");
  if (!SetKey("login_logo_customize", "yes")) return false;
  if (params.isMember("logo_position") &&
      !SetKey("login_logo_position", params["logo_position"].asCString())) {
    return false;
  }
  if (params.isMember("logo_type") && params.isMember("logo_path")) {
    return SetImage(params["logo_type"].asString(), params["logo_path"].asString(), false);
  }
  return true;
}

// The two switches are written only when the request carries the background
// switch: a request about something else (a title, a colour) must not turn a
// custom background off.
bool LoginConfigHandler::SetLoginBackground(const Json::Value& params) {
  const bool hasSwitch = params.isMember("enable_background_customize");
  const bool enabled = params.get("enable_background_customize", false).asBool();
  if (hasSwitch && !SetKey("login_background_customize", YesNo(enabled))) return false;
  if (params.isMember("background_color") &&
      !SetKey("login_background_color", params["background_color"].asCString())) {
    return false;
  }
  if (hasSwitch &&
      !SetKey("login_only_bgcolor", YesNo(params.get("only_background_color", false).asBool()))) {
    return false;
  }
  if (!enabled) return true;
  if (params.isMember("background_position") &&
      !SetKey("login_background_position", params["background_position"].asCString())) {
    return false;
  }
  if (!params.isMember("background_type") || !params.isMember("background_path")) return true;
  if (!SetKey("login_background_type", params["background_type"].asCString())) return false;
  return SetImage(params["background_type"].asString(), params["background_path"].asString(),
                  true);
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
