// The share browser as the fronts offer it: the shares a signed-in user may
// read, one folder of one, an image and its thumbnail. Each works on a state
// whose view this process has entered (or on the state "/"), and answers
// under the rules of share_path.h: a path that is missing, leaves its share,
// or lies in a share the user may not read is the one NotFound(), which names
// no path. Paths are as the file browser shows them, "/Public/trips/sea.jpg",
// the form the module's set takes.
//
// A thumbnail decodes the image: CPU work, for a worker process, never for a
// server's event threads. It starts libvips in the calling process.
#pragma once

#include "base/status.h"
#include "unique_fd.h"

#include <json/json.h>

#include <cstddef>
#include <string>

// The most entries a folder's answer holds.
constexpr size_t kMaxFolderEntries = 1000;

// The shares that `user` may read and whose folder exists, by name:
// {"shares": [{"name": "Public", "path": "/Public"}, ...]}.
Status ListReadableShares(const std::string& stateDir, const std::string& user,
                          Json::Value* answer);

// The folder at `path` (a share's own folder included): {"path": "/Public/trips",
// "folders": [{"name": "2024", "path": "/Public/trips/2024"}, ...], "images":
// [{"name": "sea.jpg", "path": "/Public/trips/sea.jpg", "version": "..."}, ...],
// "more": false} with at most `cap` folders and images in all, as ListFolder
// (folder_listing.h) chooses them; "more" is true when some were left out. An
// image's "version" changes with the file: an address of its image or thumbnail
// that carries it (the fronts' "seq") may be cached.
Status ListShareFolder(const std::string& stateDir, const std::string& user,
                       const std::string& path, Json::Value* answer,
                       size_t cap = kMaxFolderEntries);

// A file to send: open for reading, with its content type.
struct ShareFile {
  UniqueFd fd;
  std::string contentType;
};

// The image at `path`, as it is, when its folder's listing would offer it;
// the content type is the one of the extension the module gives it.
Status OpenShareImage(const std::string& stateDir, const std::string& user,
                      const std::string& path, ShareFile* file);

// The thumbnail of the image at `path`, made now with the image checks of an
// upload (a whole JPEG, PNG, GIF, WebP or BMP image within the pixel limit):
// at most kThumbnailSize pixels on its longest side, never enlarged; a JPEG
// for an image the module takes as a JPEG, else a PNG (which keeps
// transparency). It lives in a file of the state's temporary folder that is
// removed before this returns, open in `file`. Http 422 for a file that fails
// the checks, saying so without its path.
Status MakeShareThumbnail(const std::string& stateDir, const std::string& user,
                          const std::string& path, ShareFile* file);
