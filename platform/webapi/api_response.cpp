// The answer side of the host framework: the recorded outcome of a call and the
// JSON envelopes of answers.
#include "webapi.h"

#include <utility>

#include "json_compact.h"

namespace VEXO {

namespace {

// Room for most answers, so that writing one seldom grows the string.
constexpr size_t kEnvelopeReserve = 512;

// `value` written compactly between `open` and a closing "}".
std::string Enveloped(const char* open, const Json::Value& value) {
  std::string text;
  text.reserve(kEnvelopeReserve);
  text.append(open);
  AppendCompactJson(value, &text);
  text.push_back('}');
  return text;
}

}  // namespace

void APIResponse::SetSuccess(const Json::Value& data) { SetSuccess(Json::Value(data)); }

void APIResponse::SetSuccess(Json::Value&& data) {
  answered_ = true;
  success_ = true;
  errorCode_ = 0;
  data_ = std::move(data);
}

void APIResponse::SetError(int code, const Json::Value& data) {
  answered_ = true;
  success_ = false;
  errorCode_ = code;
  data_ = data;
}

void APIResponse::SetEnableOutput(bool enable) { outputEnabled_ = enable; }

std::string APIResponse::EnvelopeJson() const {
  if (success_) return SuccessEnvelope(data_);
  Json::Value error;
  error["code"] = errorCode_;
  return ErrorEnvelope(error);
}

// Built by hand rather than as one Json::Value because JsonCpp writes object
// members in sorted order, and clients read "success" first.
std::string SuccessEnvelope(const Json::Value& data) {
  return Enveloped("{\"success\":true,\"data\":", data);
}

std::string ErrorEnvelope(const Json::Value& error) {
  return Enveloped("{\"success\":false,\"error\":", error);
}

}  // namespace VEXO
