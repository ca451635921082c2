// The image `upload` method: checks an uploaded file's type (and a logo's size)
// and stores it as the newest entry of a login history or of the caller's
// wallpaper history. The host's temporary copy is removed whatever the outcome.
#include "error_codes.h"
#include "image_handler.h"
#include "image_kind.h"
#include "image_selector.h"

#include <strings.h>
#include <unistd.h>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

// The part of `fileName` from its last "." on, as sent; empty without a ".".
std::string ExtensionOf(const std::string& fileName) {
  std::string::size_type dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string BaseNameOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stores the temporary file as the newest entry of the login history `kindWord`,
// or of the caller's wallpaper history when `kindWord` is null.
bool AddToHistory(APIRequest* request, const char* kindWord, const std::string& tmpPath,
                  const std::string& ext, char* storedPath) {
  char thumbPath[kImagePathSize] = {};
  if (kindWord != nullptr) {
    return ImageSelectorUtils::AddLoginHistory(kindWord, tmpPath.c_str(), ext.c_str(), storedPath,
                                               thumbPath, kImagePathSize, kImagePathSize) != 0;
  }
  return ImageSelectorUtils::AddDesktopHistory(request->GetLoginUserName(), tmpPath.c_str(),
                                               ext.c_str(), storedPath, thumbPath, kImagePathSize,
                                               kImagePathSize) != 0;
}

}  // namespace

void ImageHandler::Upload() {
  APIParameter<std::string> type;
  APIParameter<std::string> fileName;
  type = request->GetAndCheckString("type", PARAM_REQUIRED, IsValidImageType);
  fileName = request->GetAndCheckString("upload_image", PARAM_REQUIRED, nullptr);
  Json::Value tmpValue = request->GetParam("upload_image_tmp", Json::Value());
  std::string tmpPath = tmpValue.isString() ? tmpValue.asString() : std::string();

  // Checked in this order; the first refusal decides the answer.
  std::string ext = ExtensionOf(fileName.Get());
  char storedPath[kImagePathSize] = {};
  int error = 0;
  if (type.IsInvalid()) {
    error = kErrorBadParam;
  } else if (ImageSelectorUtils::CheckFileType(ext.c_str()) == 0) {
    error = kErrorFileType;
  } else if (strcasecmp(type.Get().c_str(), "login_logo") == 0 &&
             ImageSelectorUtils::CheckFileSize(tmpPath.c_str()) == 0) {
    error = kErrorLogoSize;
  } else if (!AddToHistory(request, LoginKindWord(type.Get()), tmpPath, ext, storedPath)) {
    error = kErrorApply;
  }

  if (error != 0) {
    response->SetError(error, Json::Value());
  } else {
    Json::Value result(Json::objectValue);
    result["index"] = 0;
    result["filename"] = BaseNameOf(storedPath);
    result["path"] = storedPath;
    response->SetSuccess(result);
  }
  unlink(tmpPath.c_str());
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
