// Reading an answer's JSON body in a test, so that each check of a member is
// one line.
#pragma once

#include <json/json.h>

#include <sstream>
#include <string>

// The JSON value that `text` holds; null when it is not JSON.
inline Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) return Json::Value();
  return value;
}

// The error code of a host error body, or 0 when the body is not one (an
// answer of the module, a download, or nothing).
inline int HostErrorCode(const std::string& body) {
  Json::Value answer = ParseJson(body);
  if (!answer.isObject() || answer["success"].asBool() ||
      !answer["error"].isMember("message")) {
    return 0;
  }
  return answer["error"]["code"].asInt();
}
