// One folder of a share as the browser lists it: its sub-folders and the
// files that the module would take as images, each only when it stays inside
// the share, and never more than a cap, so that a folder of a million files
// costs a bounded answer.
#pragma once

#include "base/status.h"
#include "shares/share_path.h"

#include <cstddef>
#include <string>
#include <vector>

struct ListedImage {
  std::string name;
  // Changes whenever the file does (its modification time and size), so that
  // an address that carries it may be cached.
  std::string version;
};

struct FolderEntries {
  std::vector<std::string> folders;  // names, sorted
  std::vector<ListedImage> images;   // sorted by name
  bool more = false;                 // entries beyond the cap were left out
};

// Lists the folder `path` of the open share `share` (OpenInShare's rules; NotFound()
// when it cannot be listed). An entry is a folder or a regular file, what a
// link leads to included, whose real path lies inside the share; a file is
// listed when HasImageExtension takes its share path. Left out as well: names
// that IsShownName refuses (hidden ones, and those no page can show or send),
// and entries whose share path is longer than the module takes. Names sort
// without regard to ASCII letter case, then byte by byte; folders come first,
// and the first `cap` entries of that order are kept, with `more` set when
// there were others.
Status ListFolder(const OpenShare& share, const SharePath& path, size_t cap,
                  FolderEntries* entries);
