// The handler of the VEXO.Core.Theme.Login API: the login page settings, read
// and changed, and the installation of the login logo and background images.
#pragma once

#include "webapi.h"

#include <json/json.h>

#include <string>

namespace VEXO {
namespace Core {
namespace Theme {

class LoginConfigHandler {
 public:
  LoginConfigHandler(APIRequest* request, APIResponse* response)
      : request(request), response(response) {}

  // get: the eleven login page settings, each with its default when unset.
  void Get();

  // set: checks the request, then applies title, weather, style, logo and
  // background in that order; the first failing step ends the call.
  void Set();
  bool GetAndValidateParams(Json::Value& params);
  bool SetLoginTitle(const std::string& title);
  bool SetLoginWeather(const std::string& value);
  bool SetLoginStyle(const std::string& value);
  bool SetLoginLogo(const Json::Value& params);
  bool SetLoginBackground(const Json::Value& params);

  // Installs a new logo (background false) or background image from a shared
  // folder ("fromNQ"), the login history ("history") or the defaults ("default").
  bool SetImage(const std::string& source, const std::string& name, bool background);
  bool CopyAndLink(const std::string& source, const std::string& copyPath,
                   const std::string& linkDir);

  APIRequest* request;
  APIResponse* response;
};

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
