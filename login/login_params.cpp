// The checks of a login set request: which of its thirteen optional parameters
// are taken into the parameter object, and the value checks of the six that
// have a fixed form. A switch that the host cannot read as a boolean is refused
// like a bad word where it would be used, never taken as false.
#include "login_config_handler.h"

#include <strings.h>

#include <cstring>
#include <initializer_list>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

// The whole value against each word, ignoring letter case; a value with an
// embedded NUL never matches.
bool IsOneOf(const std::string& value, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (value.size() == std::strlen(word) && strcasecmp(value.c_str(), word) == 0) return true;
  }
  return false;
}

bool IsValidLoginStyle(const std::string& value) { return IsOneOf(value, {"light", "dark"}); }

bool IsValidLogoType(const std::string& value) { return IsOneOf(value, {"history", "fromNQ"}); }

bool IsValidLogoPosition(const std::string& value) {
  return IsOneOf(value, {"left", "center", "right"});
}

bool IsValidBackgroundType(const std::string& value) {
  return IsOneOf(value, {"history", "fromNQ", "default"});
}

bool IsValidBackgroundPosition(const std::string& value) {
  return IsOneOf(value, {"center", "fill", "fit", "stretch", "tile"});
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#" and exactly three or six hexadecimal digits, either case.
bool IsValidColor(const std::string& value) {
  if (value.size() != 4 && value.size() != 7) return false;
  if (value[0] != '#') return false;
  for (size_t i = 1; i < value.size(); ++i) {
    if (!IsHexDigit(value[i])) return false;
  }
  return true;
}

// The parameters of one image (logo or background), fetched into the same
// holders for both.
struct ImageParams {
  APIParameter<bool> enable;
  APIParameter<std::string> type;
  APIParameter<std::string> path;
  APIParameter<std::string> position;
};

// Takes the source pair and the position behind a switch that is on; returns
// false at a refused value. Writing the switch itself is the caller's.
bool TakeImageParams(const ImageParams& image, const char* typeName, const char* pathName,
                     const char* positionName, Json::Value& params) {
  if (image.type.IsSet() && image.path.IsSet()) {
    if (image.type.IsInvalid()) return false;
    params[typeName] = image.type.Get();
    params[pathName] = image.path.Get();
  }
  if (image.position.IsSet()) {
    if (image.position.IsInvalid()) return false;
    params[positionName] = image.position.Get();
  }
  return true;
}

}  // namespace

bool LoginConfigHandler::GetAndValidateParams(Json::Value& params) {
  APIParameter<std::string> title;
  APIParameter<std::string> weather;
  APIParameter<std::string> style;
  APIParameter<bool> onlyColor;
  APIParameter<std::string> color;
  ImageParams image;

  title = request->GetAndCheckString("login_title", PARAM_OPTIONAL, nullptr);
  if (title.IsSet()) params["login_title"] = title.Get();
  weather = request->GetAndCheckString("weather_info", PARAM_OPTIONAL, nullptr);
  if (weather.IsSet()) params["weather_info"] = weather.Get();
  style = request->GetAndCheckString("login_style", PARAM_OPTIONAL, IsValidLoginStyle);
  if (style.IsSet()) {
    if (style.IsInvalid()) return false;
    params["login_style"] = style.Get();
  }

  image.enable = request->GetAndCheckBool("enable_logo_customize", PARAM_OPTIONAL, nullptr);
  image.type = request->GetAndCheckString("logo_type", PARAM_OPTIONAL, IsValidLogoType);
  image.path = request->GetAndCheckString("logo_path", PARAM_OPTIONAL, nullptr);
  image.position =
      request->GetAndCheckString("logo_position", PARAM_OPTIONAL, IsValidLogoPosition);
  if (image.enable.IsSet()) {
    if (image.enable.IsInvalid()) return false;
    if (image.enable.Get() &&
        !TakeImageParams(image, "logo_type", "logo_path", "logo_position", params)) {
      return false;
    }
    params["enable_logo_customize"] = image.enable.Get();
  }

  image.enable = request->GetAndCheckBool("enable_background_customize", PARAM_OPTIONAL, nullptr);
  image.type = request->GetAndCheckString("background_type", PARAM_OPTIONAL, IsValidBackgroundType);
  image.path = request->GetAndCheckString("background_path", PARAM_OPTIONAL, nullptr);
  image.position = request->GetAndCheckString("background_position", PARAM_OPTIONAL,
                                              IsValidBackgroundPosition);
  onlyColor = request->GetAndCheckBool("only_background_color", PARAM_OPTIONAL, nullptr);
  if (image.enable.IsSet()) {
    if (image.enable.IsInvalid() || (onlyColor.IsSet() && onlyColor.IsInvalid())) return false;
    if (image.enable.Get() && !TakeImageParams(image, "background_type", "background_path",
                                               "background_position", params)) {
      return false;
    }
    params["enable_background_customize"] = image.enable.Get();
    params["only_background_color"] = onlyColor.Get();
  }

  color = request->GetAndCheckString("background_color", PARAM_OPTIONAL, IsValidColor);
  if (color.IsSet()) {
    if (color.IsInvalid()) return false;
    params["background_color"] = color.Get();
  }
  return true;
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
