// The image `list` method: the entries of one history, newest first, as the
// unbroken run of filled slots going back from the history's index key.
#include "error_codes.h"
#include "image_handler.h"
#include "image_kind.h"
#include "image_selector.h"

#include <cstdio>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

// Appends the entries from the newest back to the first empty slot, at most a
// full ring. `lookup(slot, ext)` fills the slot's extension and is false for an
// empty slot; each entry's file is `prefix` + slot + extension inside `dir`.
template <typename Lookup>
void WalkHistory(int indexKey, const char* dir, const char* prefix, Lookup lookup,
                 Json::Value& list) {
  for (int position = 0; position < ImageSelectorUtils::kSlotCount; ++position) {
    int slot = SlotOfPosition(indexKey, position);
    char ext[kImageExtSize] = {};
    if (!lookup(slot, ext)) {
      return;
    }
    char fileName[kImagePathSize] = {};
    snprintf(fileName, sizeof(fileName), "%s%d%s", prefix, slot, ext);
    char path[kImagePathSize] = {};
    snprintf(path, sizeof(path), "%s/%s%d%s", dir, prefix, slot, ext);

    Json::Value entry(Json::objectValue);
    entry["filename"] = fileName;
    entry["index"] = position;
    entry["path"] = path;
    list.append(entry);
  }
}

}  // namespace

void ImageHandler::List() {
  Json::Value result(Json::objectValue);
  Json::Value list(Json::arrayValue);

  APIParameter<std::string> type;
  type = request->GetAndCheckString("type", PARAM_REQUIRED, IsValidImageType);
  if (type.IsInvalid()) {
    response->SetError(kErrorBadParam, Json::Value());
    return;
  }

  const char* kindWord = LoginKindWord(type.Get());
  if (kindWord != nullptr) {
    GetLoginHistoryList(kindWord, list);
  } else {
    GetDesktopHistoryList(list);
  }
  result["list"] = list;
  response->SetSuccess(result);
}

void ImageHandler::GetLoginHistoryList(const std::string& kindWord, Json::Value& list) {
  const char* kind = kindWord.c_str();
  auto lookup = [kind](int slot, char* ext) {
    return ImageSelectorUtils::GetLoginFileExtByIndex(slot, kind, ext, kImageExtSize) != 0;
  };
  WalkHistory(ImageSelectorUtils::GetLoginIndexKey(kind), ImageSelectorUtils::kLoginImageDir,
              kind, lookup, list);
}

void ImageHandler::GetDesktopHistoryList(Json::Value& list) {
  std::string userName = request->GetLoginUserName();
  std::string preferenceDir = request->GetPreferenceDir();
  auto lookup = [&userName](int slot, char* ext) {
    return ImageSelectorUtils::GetDesktopFileExtByIndex(userName, slot, ext, kImageExtSize) != 0;
  };
  WalkHistory(ImageSelectorUtils::GetDesktopIndexKey(userName), preferenceDir.c_str(), "",
              lookup, list);
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
