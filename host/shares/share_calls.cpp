// Each share browser host call: the path read, the browser asked, its answer made.
#include "shares/share_calls.h"

#include "shares/share_browser.h"

// Registers four host calls that hand a request's user and path to the share browser. The two
// listings answer with JSON, while the image and thumbnail calls fill a ShareFile whose descriptor
// goes out through the call's `download`. In all four, a status that is not ok becomes the failure
// answer.
const char* const kSharesHostApi = "VEXO.Host.Shares";

namespace {

// The request's `path`; "" (which names nothing) when it has none.
std::string PathOf(const CallRequest& request) {
  const std::string* path = FindParam(request, "path");
  return path != nullptr ? *path : "";
}

// Takes the file by value, so the caller moves its descriptor in. A failed status is answered
// first and leaves `download` untouched.
CallAnswer FileOr(const Status& status, ShareFile file, UniqueFd* download) {
  if (!status.ok()) return HostFailureAnswer(status);
  return HostFileAnswer(std::move(file.fd), file.contentType, {}, download);
}

}  // namespace

void AddShareCalls(const std::string& stateDir, HostCallTable* table) {
  // Each handler captures `stateDir` by copy, because it runs after this function has returned,
  // when the reference may no longer be valid.
  table->Add(kSharesHostApi, "shares", [stateDir](const CallRequest& request, int, UniqueFd*) {
    Json::Value shares;
    Status status = ListReadableShares(stateDir, request.user, &shares);
    return HostDataOrFailure(status, shares);
  });
  table->Add(kSharesHostApi, "folder", [stateDir](const CallRequest& request, int, UniqueFd*) {
    Json::Value folder;
    Status status = ListShareFolder(stateDir, request.user, PathOf(request), &folder);
    return HostDataOrFailure(status, folder);
  });
  table->Add(kSharesHostApi, "image",
             [stateDir](const CallRequest& request, int, UniqueFd* download) {
               ShareFile file;
               Status status = OpenShareImage(stateDir, request.user, PathOf(request), &file);
               return FileOr(status, std::move(file), download);
             });
  table->Add(kSharesHostApi, "thumbnail",
             [stateDir](const CallRequest& request, int, UniqueFd* download) {
               ShareFile file;
               Status status = MakeShareThumbnail(stateDir, request.user, PathOf(request), &file);
               return FileOr(status, std::move(file), download);
             });
}
