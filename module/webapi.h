// The web-API host framework as a module sees it: the request it reads its
// parameters from, the response it answers through, and the download that sends
// a file as the whole answer. The host builds these objects; a module only uses them.
#pragma once

#include <json/json.h>

#include <string>

namespace VEXO {

enum PARAM_NECESSITY { PARAM_REQUIRED = 0, PARAM_OPTIONAL = 1 };

// One fetched parameter. Default-constructed it is absent: IsSet() and IsInvalid()
// are false and Get() gives T's zero value (false, 0 or the empty string).
template <typename T>
class APIParameter {
 public:
  APIParameter() = default;
  APIParameter(bool isSet, bool isInvalid, T value)
      : isSet_(isSet), isInvalid_(isInvalid), value_(std::move(value)) {}

  // True when the request carries the parameter.
  bool IsSet() const { return isSet_; }
  // True when a required parameter is missing, the value cannot be read as T,
  // or the validator refused it.
  bool IsInvalid() const { return isInvalid_; }
  // The value as read; T's zero value when absent or unreadable.
  const T& Get() const { return value_; }

 private:
  bool isSet_ = false;
  bool isInvalid_ = false;
  T value_{};
};

// The parameters of one call, the signed-in user and that user's preference
// directory. Parameter values are text as the client sent them. An uploaded file
// field F is two parameters: F holds the file's name as sent, F_tmp the path of a
// temporary file with its contents.
class APIRequest {
 public:
  using StringCheck = bool (*)(const std::string&);
  using IntCheck = bool (*)(const int&);
  using BoolCheck = bool (*)(const bool&);

  APIRequest() = default;
  APIRequest(std::string loginUserName, std::string preferenceDir);

  // Adds or replaces a text parameter.
  void SetParam(const std::string& name, const std::string& value);
  // Adds an uploaded file: `field` = fileName and `field`_tmp = tmpPath.
  void AddFile(const std::string& field, const std::string& fileName, const std::string& tmpPath);

  // The parameter as text. Never invalid when present unless `check` refuses it.
  // In all three reads `check` may be null, and it is only applied to a value
  // that was present and could be read.
  APIParameter<std::string> GetAndCheckString(const std::string& name, PARAM_NECESSITY necessity,
                                              StringCheck check) const;
  // An optional "-" and decimal digits that fit an int ("-0" is 0); anything else
  // is invalid: no "+" (one spelling per number), no spaces, no hex, no empty text.
  APIParameter<int> GetAndCheckInt(const std::string& name, PARAM_NECESSITY necessity,
                                   IntCheck check) const;
  // True for "true", "1", "yes" or "on", false for "false", "0", "no" or "off",
  // in any letter case; anything else is invalid (and Get() then gives false).
  APIParameter<bool> GetAndCheckBool(const std::string& name, PARAM_NECESSITY necessity,
                                     BoolCheck check) const;

  // The parameter's raw value (a JSON string), or `defaultValue` when absent.
  Json::Value GetParam(const std::string& name, const Json::Value& defaultValue) const;

  std::string GetLoginUserName() const;
  std::string GetPreferenceDir() const;

 private:
  Json::Value params_{Json::objectValue};
  std::string loginUserName_;
  std::string preferenceDir_;
};

// The outcome of one call. A module ends every call with exactly one SetSuccess or
// SetError, or switches the host's own answer off and writes the answer itself.
class APIResponse {
 public:
  void SetSuccess(const Json::Value& data);
  // The same, taking the data over instead of copying it.
  void SetSuccess(Json::Value&& data);
  void SetError(int code, const Json::Value& data);
  // Given false, the host writes no answer of its own: the module's standard
  // output is the whole answer, CGI style (header lines, a blank line, the body).
  void SetEnableOutput(bool enable);

  // For the host.
  bool IsOutputEnabled() const { return outputEnabled_; }
  bool IsAnswered() const { return answered_; }
  bool IsSuccess() const { return success_; }
  int ErrorCode() const { return errorCode_; }
  const Json::Value& Data() const { return data_; }
  // {"success":true,"data":...} or {"success":false,"error":{"code":N}}, compact on
  // one line, "success" first. The last SetSuccess or SetError decides; before
  // either it is the error form with code 0, so the host checks IsAnswered().
  std::string EnvelopeJson() const;

 private:
  bool outputEnabled_ = true;
  bool answered_ = false;
  bool success_ = false;
  int errorCode_ = 0;
  Json::Value data_;
};

// Sends one file as the whole answer on standard output: Content-Type,
// Content-Length and X-Content-Type-Options: nosniff header lines, a blank line,
// then the bytes, copied by the kernel where it can. stdio's buffer is flushed
// first and the rest is written straight to descriptor 1.
class APIDownload {
 public:
  // Takes the content type from the extension of `name` (a file name, or just
  // an extension such as ".png"). Without this call Output takes it from the
  // extension of the path it sends.
  void SetMimeTypeFromFileName(const std::string& name);
  // Returns 0 when the whole file was sent, non-zero when it cannot be opened,
  // is not a regular file, or could not be written out.
  int Output(const std::string& path);

 private:
  std::string mimeType_;
};

// The two envelopes of JSON answers, for the host: {"success":true,"data":DATA}
// and {"success":false,"error":ERROR}, compact on one line, "success" first,
// text written as UTF-8 (never as \u escapes). APIResponse::EnvelopeJson and the
// host's own error answers are made with these.
std::string SuccessEnvelope(const Json::Value& data);
std::string ErrorEnvelope(const Json::Value& error);

// The content type for a file name's image extension (.jpg .jpeg .png .gif .bmp
// .webp, any letter case), or application/octet-stream for anything else.
std::string MimeTypeFromFileName(const std::string& name);

}  // namespace VEXO
