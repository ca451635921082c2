// The browser's answers in a few steps of share_path.h and folder_listing.h.
// Images are judged by the same path text that the module is given, so that
// what is offered here is what a set with that path installs.
#include "shares/share_browser.h"

#include "appliance_paths.h"
#include "image_check.h"
#include "shares/folder_listing.h"
#include "shares/share_path.h"
#include "state/share_store.h"
#include "state/state.h"
#include "webapi.h"

#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <map>
#include <utility>

namespace {

Json::Value Item(const SharePath& path, const std::string& name) {
  Json::Value item(Json::objectValue);
  item["name"] = name;
  item["path"] = path.Text();
  return item;
}

// The share and path of `text`, for `user`: NotFound() unless both are there.
Status Locate(const std::string& stateDir, const std::string& user, const std::string& text,
              OpenShare* share, SharePath* path) {
  if (!ParseSharePath(text, path)) return NotFound();
  return FindReadableShare(SharesFileOf(stateDir), path->share, user, share);
}

Status OpenImageFile(const std::string& stateDir, const std::string& user,
                     const std::string& text, UniqueFd* fd, std::string* ext) {
  OpenShare share;
  SharePath path;
  Status status = Locate(stateDir, user, text, &share, &path);
  if (!status.ok()) return status;
  // Judged by the path as the listing would give it, spelt without "//".
  const std::string spelt = path.Text();
  if (path.parts.empty() || spelt.size() > kMaxSharePathBytes || !HasImageExtension(spelt)) {
    return NotFound();
  }
  *ext = VEXO::Core::Theme::InstalledExtOf(spelt);
  return OpenInShare(share, path, false, fd);
}

bool IsJpegExtension(const std::string& ext) {
  return strcasecmp(ext.c_str(), ".jpg") == 0 || strcasecmp(ext.c_str(), ".jpeg") == 0;
}

}  // namespace

Status ListReadableShares(const std::string& stateDir, const std::string& user,
                          Json::Value* answer) {
  // A name of several lines is the share of its first, as the resolver finds
  // it; the names in order.
  std::map<std::string, ShareEntry> firsts;
  for (ShareEntry& entry : ReadShares(SharesFileOf(stateDir))) {
    firsts.try_emplace(entry.name, std::move(entry));
  }
  *answer = Json::Value(Json::objectValue);
  (*answer)["shares"] = Json::Value(Json::arrayValue);
  for (const auto& [name, entry] : firsts) {
    OpenShare share;
    SharePath path;
    if (!ParseSharePath("/" + name, &path) || !OpenReadableShare(entry, user, &share).ok()) continue;
    (*answer)["shares"].append(Item(path, name));
  }
  return Status::Ok();
}

Status ListShareFolder(const std::string& stateDir, const std::string& user,
                       const std::string& text, Json::Value* answer, size_t cap) {
  OpenShare share;
  SharePath path;
  FolderEntries entries;
  Status status = Locate(stateDir, user, text, &share, &path);
  if (status.ok()) status = ListFolder(share, path, cap, &entries);
  if (!status.ok()) return status;
  *answer = Json::Value(Json::objectValue);
  (*answer)["path"] = path.Text();
  (*answer)["folders"] = Json::Value(Json::arrayValue);
  (*answer)["images"] = Json::Value(Json::arrayValue);
  for (const std::string& name : entries.folders) {
    (*answer)["folders"].append(Item(path.Child(name), name));
  }
  for (const ListedImage& image : entries.images) {
    Json::Value item = Item(path.Child(image.name), image.name);
    item["version"] = image.version;
    (*answer)["images"].append(item);
  }
  (*answer)["more"] = entries.more;
  return Status::Ok();
}

Status OpenShareImage(const std::string& stateDir, const std::string& user,
                      const std::string& path, ShareFile* file) {
  std::string ext;
  Status status = OpenImageFile(stateDir, user, path, &file->fd, &ext);
  if (status.ok()) file->contentType = VEXO::MimeTypeFromFileName(ext);
  return status;
}

Status MakeShareThumbnail(const std::string& stateDir, const std::string& user,
                          const std::string& path, ShareFile* file) {
  UniqueFd image;
  std::string ext;
  Status status = OpenImageFile(stateDir, user, path, &image, &ext);
  if (!status.ok()) return status;
  const std::string thumbExt = IsJpegExtension(ext) ? ".jpg" : ".png";
  std::string pattern = TmpDirOf(stateDir) + "/.share-thumb-XXXXXX" + thumbExt;
  UniqueFd scratch(mkstemps(&pattern[0], static_cast<int>(thumbExt.size())));
  if (!scratch.valid()) return Status::Error("cannot make a thumbnail file in " + TmpDirOf(stateDir));
  // The descriptor's own name, so that libvips reads the very file that passed.
  const std::string source = ProcPathOf(image.get());
  std::string why = ImageSelectorUtils::WriteCheckedThumbnail(source, ext, pattern);
  UniqueFd thumbnail(why.empty() ? open(pattern.c_str(), O_RDONLY | O_CLOEXEC) : -1);
  unlink(pattern.c_str());
  if (!why.empty()) {
    return Status::Http(422, "the file is not an image that can be used: it does not decode as "
                             "a whole JPEG, PNG, GIF, WebP or BMP image within the pixel limit");
  }
  if (!thumbnail.valid()) return Status::Error("cannot read the thumbnail just made");
  file->fd = std::move(thumbnail);
  file->contentType = VEXO::MimeTypeFromFileName(thumbExt);
  return Status::Ok();
}
