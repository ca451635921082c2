// The answer side of the host framework: the recorded outcome of a call and the
// JSON envelopes of answers.
#include "webapi.h"

#include <memory>
#include <sstream>
#include <utility>

namespace VEXO {

namespace {

// `value` written compactly between `open` and a closing "}". The writer and
// its stream are kept by each thread rather than made for every answer: making
// them costs more than writing a small answer does.
std::string Enveloped(const char* open, const Json::Value& value) {
  thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder settings;
    settings["indentation"] = "";
    settings["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(settings.newStreamWriter());
  }();
  thread_local std::ostringstream out;
  out.str(std::string());
  out.clear();  // a write cut short by an exception leaves the stream failed
  out << open;
  writer->write(value, &out);
  out << '}';
  return out.str();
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
