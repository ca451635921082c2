// The host's error answers, in the envelope that the module's answers have.
#include "call/host_error.h"

#include "call/http_status.h"
#include "preference_dir.h"
#include "webapi.h"

#include <json/json.h>

// Builds the host's refusals, with one number setting both the HTTP status and the envelope's code
// so that the two agree. UserNameRefusal goes through HostErrorAnswer too, and its empty result
// tells the caller to carry on.
CallAnswer HostErrorAnswer(int status, const std::string& message) {
  Json::Value error;
  error["code"] = status;
  error["message"] = message;
  CallAnswer answer;
  answer.status = status;
  answer.reason = ReasonPhrase(status);
  answer.headers.emplace_back("Content-Type", "application/json");
  answer.body = VEXO::ErrorEnvelope(error);
  return answer;
}

std::optional<CallAnswer> UserNameRefusal(const CallRequest& request) {
  if (ImageSelectorUtils::IsSafeUserName(request.user)) return std::nullopt;
  return HostErrorAnswer(400, "the user name \"" + request.user + "\" is not allowed");
}
