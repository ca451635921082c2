// The handler of the VEXO.Core.Theme.Image API: listing, sending and uploading
// the images of the login logo, login background and wallpaper histories.
#pragma once

#include "webapi.h"

#include <json/json.h>

#include <string>

namespace VEXO {
namespace Core {
namespace Theme {

class ImageHandler {
 public:
  ImageHandler(APIRequest* request, APIResponse* response)
      : request(request), response(response) {}

  // list: the entries of one history, newest first.
  void List();
  void GetLoginHistoryList(const std::string& kindWord, Json::Value& list);
  void GetDesktopHistoryList(Json::Value& list);

  // get: one image (or its thumbnail) as a download, or a 404 status.
  void Get();
  bool OutputLoginImage(const std::string& kindWord, const APIParameter<int>& index,
                        const APIParameter<bool>& isThumbnail);
  bool OutputDesktopImage(const APIParameter<int>& index, const APIParameter<bool>& isThumbnail);

  // upload: an uploaded image into one history.
  void Upload();

  APIRequest* request;
  APIResponse* response;
};

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
