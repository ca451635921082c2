// The image `get` method: one history image (or its thumbnail), the installed
// login image or the current wallpaper, written as the whole answer, or a bare
// 404 status when there is nothing to send.
#include "appliance_paths.h"
#include "image_handler.h"
#include "image_kind.h"
#include "image_selector.h"
#include "qlibc.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

constexpr const char* kLogName = "VEXO.Core.Theme.Image";

// Positions are 0 to 7; the unsigned view folds the negative ones above 7.
bool IsValidImageIndex(const int& index) { return static_cast<unsigned>(index) <= 7u; }

void OutputNotFound() {
  puts("Status: 404 Not Found\r\n\r");
  fflush(stdout);
}

// Fills `path` with the history file of `slot` in `dir`, named `prefix` + slot
// + extension: its thumbnail when asked for and present, else the image itself.
void HistoryFilePath(char* path, const char* dir, const char* prefix, int slot, const char* ext,
                     bool thumbnail) {
  snprintf(path, kImagePathSize, "%s/%s%d%s%s", dir, prefix, slot, thumbnail ? "thumb" : "", ext);
  if (thumbnail && access(path, F_OK) != 0) {
    snprintf(path, kImagePathSize, "%s/%s%d%s", dir, prefix, slot, ext);
  }
}

bool SendFile(APIDownload& download, const char* path) {
  if (access(path, F_OK) != 0) {
    syslog(LOG_ERR, "%s:%d File not exists! [%s]", kLogName, __LINE__, path);
    return false;
  }
  return download.Output(path) == 0;
}

}  // namespace

void ImageHandler::Get() {
  response->SetEnableOutput(false);

  APIParameter<std::string> type;
  APIParameter<int> index;
  APIParameter<bool> isThumbnail;
  type = request->GetAndCheckString("type", PARAM_REQUIRED, IsValidImageType);
  index = request->GetAndCheckInt("index", PARAM_OPTIONAL, IsValidImageIndex);
  isThumbnail = request->GetAndCheckBool("is_thumbnail", PARAM_OPTIONAL, nullptr);
  if (type.IsInvalid() || index.IsInvalid()) {
    OutputNotFound();
    return;
  }

  const char* kindWord = LoginKindWord(type.Get());
  bool sent = kindWord != nullptr ? OutputLoginImage(kindWord, index, isThumbnail)
                                  : OutputDesktopImage(index, isThumbnail);
  if (!sent) {
    OutputNotFound();
  }
}

bool ImageHandler::OutputLoginImage(const std::string& kindWord, const APIParameter<int>& index,
                                    const APIParameter<bool>& isThumbnail) {
  const char* kind = kindWord.c_str();
  char path[kImagePathSize] = {};
  if (index.IsSet()) {
    char ext[kImageExtSize] = {};
    int slot = SlotOfPosition(ImageSelectorUtils::GetLoginIndexKey(kind), index.Get());
    if (ImageSelectorUtils::GetLoginFileExtByIndex(slot, kind, ext, sizeof(ext)) == 0) {
      return false;
    }
    HistoryFilePath(path, ImageSelectorUtils::kLoginImageDir, kind, slot, ext, isThumbnail.Get());
  } else {
    // The installed extension may be longer than a history entry's.
    char ext[kInstalledExtSize] = {};
    const InstalledImage& image =
        kindWord == kInstalledBackground.historyWord ? kInstalledBackground : kInstalledLogo;
    if (QLIBCFileGetKeyValue(kSettingsFile, image.extKey, ext, sizeof(ext), 0) <= 0) {
      snprintf(ext, sizeof(ext), "%s", kDefaultImageExt);
    }
    snprintf(path, sizeof(path), "%s/%s%s", kInstalledImageDir, image.baseName, ext);
  }

  APIDownload download;
  return SendFile(download, path);
}

bool ImageHandler::OutputDesktopImage(const APIParameter<int>& index,
                                      const APIParameter<bool>& isThumbnail) {
  std::string userName = request->GetLoginUserName();
  std::string preferenceDir = request->GetPreferenceDir();
  int indexKey = ImageSelectorUtils::GetDesktopIndexKey(userName);
  char path[kImagePathSize] = {};
  char ext[kImageExtSize] = {};
  APIDownload download;
  if (index.IsSet()) {
    int slot = SlotOfPosition(indexKey, index.Get());
    if (ImageSelectorUtils::GetDesktopFileExtByIndex(userName, slot, ext, sizeof(ext)) == 0) {
      return false;
    }
    HistoryFilePath(path, preferenceDir.c_str(), "", slot, ext, isThumbnail.Get());
  } else {
    // The current wallpaper has no extension of its own; it is a copy of the
    // newest entry, so that entry's extension names its content type.
    if (ImageSelectorUtils::GetDesktopFileExtByIndex(userName, indexKey, ext, sizeof(ext)) == 0) {
      snprintf(ext, sizeof(ext), "%s", kDefaultImageExt);
    }
    download.SetMimeTypeFromFileName(ext);
    snprintf(path, sizeof(path), "%s/wallpaper", preferenceDir.c_str());
  }
  return SendFile(download, path);
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
