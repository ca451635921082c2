// Building one API call from decoded request fields.
#include "front/http_request.h"

#include <algorithm>
#include <climits>

namespace {

// Turns decoded fields into a call and decides whether that call may run. BuildCallRequest sorts
// the fields into api, version, method and parameters, then holds the files against the one field
// the method takes them in. CheckCall reads the request filled in that way, so it comes second: it
// looks the method up, asks the access rules, and last wants proof for calls that change state.
bool ParseVersion(const std::string& text, int* version) {
  // Nine digits reach 999999999 at most, which fits a 32-bit int, so std::stoi cannot throw for
  // range; leading zeros pass, "007" giving 7.
  if (text.empty() || text.size() > 9) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  *version = std::stoi(text);
  return true;
}

bool IsTmpFieldName(const std::string& name) {
  static const std::string kSuffix = "_tmp";
  return name.size() >= kSuffix.size() &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

bool NamesFile(const std::vector<CallRequest::File>& files, const std::string& name) {
  return std::any_of(files.begin(), files.end(),
                     [&](const CallRequest::File& file) { return file.field == name; });
}

// Overwrites in place, so a repeated name keeps its first position with its last value: a=1, b=2,
// a=3 becomes a=3, b=2.
void SetLast(std::vector<std::pair<std::string, std::string>>* params, const std::string& name,
             const std::string& value) {
  for (auto& param : *params) {
    if (param.first == name) {
      param.second = value;
      return;
    }
  }
  params->emplace_back(name, value);
}

}  // namespace

const char* UploadFieldOf(const std::string& api, const std::string& method) {
  return api == "VEXO.Core.Theme.Image" && method == "upload" ? "upload_image" : nullptr;
}

bool BuildCallRequest(const FormFields& fields, std::vector<CallRequest::File> files,
                      CallRequest* request, std::string* error) {
  std::string version;
  // For api, version and method too the last one sent counts, even when empty: "api=x" followed by
  // "api=" is refused below as missing.
  for (const auto& field : fields) {
    if (field.first == "api") {
      request->api = field.second;
    } else if (field.first == "version") {
      version = field.second;
    } else if (field.first == "method") {
      request->method = field.second;
    } else if (!IsTmpFieldName(field.first) && !NamesFile(files, field.first)) {
      SetLast(&request->params, field.first, field.second);
    }
  }
  if (request->api.empty() || version.empty() || request->method.empty()) {
    *error = "the fields api, version and method are required";
    return false;
  }
  if (!ParseVersion(version, &request->version)) {
    *error = "the version must be a whole number";
    return false;
  }
  const char* uploadField = UploadFieldOf(request->api, request->method);
  for (const auto& file : files) {
    // The null test must come first, since comparing a std::string with a null pointer is
    // undefined.
    if (uploadField == nullptr || file.field != uploadField) {
      *error = uploadField == nullptr
                   ? "this method takes no file"
                   : std::string("this method takes a file only in the field ") + uploadField;
      return false;
    }
  }
  // Moved only here, because NamesFile and the check above still read `files`.
  request->files = std::move(files);
  return true;
}

int CheckCall(const ModuleSet& modules, const CallRequest& request, const RequestContext& context,
              std::string* message) {
  APIHandler handler = nullptr;
  // The lookup precedes the access rules, so an unknown method answers 404 even to a caller who is
  // not signed in.
  switch (modules.Find(request.api, request.version, request.method, &handler)) {
    case ModuleSet::Lookup::kFound:
      break;
    case ModuleSet::Lookup::kNoApi:
      *message = "no such API";
      return 404;
    case ModuleSet::Lookup::kNoVersion:
      *message = "no such version of the API";
      return 404;
    case ModuleSet::Lookup::kNoMethod:
      *message = "no such method";
      return 404;
  }
  switch (CheckAccess(request, context.caller)) {
    case Access::kAllowed:
      break;
    case Access::kNotSignedIn:
      *message = "sign in first";
      return 401;
    case Access::kForbidden:
      *message = "not allowed for this user";
      return 403;
  }
  // Both conditions are needed: a proven request that is not a POST is still refused, and the
  // message names the missing POST before the token.
  if (ChangesState(request) && !(context.post && context.proven)) {
    *message = context.post ? "the X-CSRF-Token header is missing or wrong"
                            : "this method needs POST";
    return 403;
  }
  return 0;
}

bool HasParam(const CallRequest& request, const std::string& name) {
  return std::any_of(request.params.begin(), request.params.end(),
                     [&](const std::pair<std::string, std::string>& param) {
                       return param.first == name;
                     });
}
