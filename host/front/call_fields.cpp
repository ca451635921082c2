// Building one API call from decoded request fields.
#include "front/call_fields.h"

#include <algorithm>

namespace {

bool NamesFile(const std::vector<CallRequest::File>& files, const std::string& name) {
  return std::any_of(files.begin(), files.end(),
                     [&](const CallRequest::File& file) { return file.field == name; });
}

}  // namespace

// The names are compared exactly, letter case included; any other pair gives null, and
// BuildCallRequest then refuses every file.
const char* UploadFieldOf(const std::string& api, const std::string& method) {
  return api == "VEXO.Core.Theme.Image" && method == "upload" ? "upload_image" : nullptr;
}

// A refusal can leave `request` partly filled, since the api, the method and the parameters are
// set before the checks, so use it only when the status is ok.
Status BuildCallRequest(const FormFields& fields, std::vector<CallRequest::File> files,
                        CallRequest* request) {
  // Kept as text until the loop ends, so that a missing version and one that is not a number get
  // different messages.
  std::string version;
  for (const auto& field : fields) {
    if (field.first == "api") {
      request->api = field.second;
    } else if (field.first == "version") {
      version = field.second;
    } else if (field.first == "method") {
      request->method = field.second;
    } else if (!IsTmpParamName(field.first) && !NamesFile(files, field.first)) {
      SetParam(request, field.first, field.second);
    }
  }
  if (request->api.empty() || version.empty() || request->method.empty()) {
    return Status::Http(400, "the fields api, version and method are required");
  }
  if (!ReadVersion(version, &request->version)) {
    return Status::Http(400, "the version must be a whole number");
  }
  const char* uploadField = UploadFieldOf(request->api, request->method);
  // Waits until all fields are read, because api and method may stand anywhere among them and
  // together decide which file field is allowed.
  for (const auto& file : files) {
    if (uploadField == nullptr) return Status::Http(400, "this method takes no file");
    if (file.field != uploadField) {
      return Status::Http(400, std::string("this method takes a file only in the field ") +
                                   uploadField);
    }
  }
  request->files = std::move(files);
  return Status::Ok();
}

// Looks only at whether the parameter is there, not at its value.
bool HasParam(const CallRequest& request, const std::string& name) {
  return FindParam(request, name) != nullptr;
}
