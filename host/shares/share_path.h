// A path as the file browser shows it, "/SHARE/folder/file.png", for one user:
// split into its parts, and opened under the share path resolver's rules. The
// share must be one the user may read; symbolic links are followed as the
// resolver follows them, and what they lead to counts only when the kernel's
// path of the opened file lies inside the share's folder. Every refusal is the
// same NotFound(): a client learns no more from a path that leaves a share, or
// from a share it may not read, than from a path that is not there.
#pragma once

#include "base/status.h"
#include "share_table.h"
#include "unique_fd.h"

#include <string>
#include <vector>

// Paths the module takes are cut at 4095 bytes: longer ones are never offered.
constexpr size_t kMaxSharePathBytes = 4095;

struct SharePath {
  std::string share;
  std::vector<std::string> parts;  // below the share's folder, none for the folder itself

  // "/SHARE/part/part", as the module is given it.
  std::string Text() const;
  // The path of `name` in the folder this path names.
  SharePath Child(const std::string& name) const;
};

// The one answer to every path that cannot be shown: Http 404, naming no path.
Status NotFound();

// True for a name that the browser shows: valid UTF-8 (GLib's rule), without
// control characters (C0, DEL, C1), and
// not starting with "." (hidden, as file browsers hide them; "." and ".."
// among them).
bool IsShownName(const std::string& name);

// Splits `text`. False for a text that does not start with "/", names no
// share, or has a part that IsShownName refuses: the browser never makes one,
// and a ".." part is refused outright where the resolver would judge it by
// where it leads. Empty parts, as in "//", are skipped.
bool ParseSharePath(const std::string& text, SharePath* path);

// True when the module would take the file at `path` as an image by its
// extension (the one it installs it with, then the image library's type check).
bool HasImageExtension(const std::string& path);

// A share that the user may read, with its folder resolved.
struct OpenShare {
  ShareEntry entry;
  std::string root;  // the real path of the share's folder
};

// The share of the shares file's line `entry` for `user`; NotFound() when
// `user` may not read it or its folder does not resolve to a folder.
Status OpenReadableShare(const ShareEntry& entry, const std::string& user, OpenShare* share);

// Finds share `name` in the shares file at `sharesFile` for `user`; NotFound()
// when it is missing, malformed, or OpenReadableShare refuses it.
Status FindReadableShare(const std::string& sharesFile, const std::string& name,
                         const std::string& user, OpenShare* share);

// The name under /proc/self/fd by which the open descriptor `fd` is opened
// again, or read by a library, as the very file it is.
std::string ProcPathOf(int fd);

// Opens `name` (a path, relative to the open folder `dir` or to AT_FDCWD) with
// O_PATH, links followed, into `bare`, with what it is in `info` and the
// kernel's path of it in `where`; false unless that path lies inside `root`.
bool OpenPathInside(int dir, const char* name, const std::string& root, UniqueFd* bare,
                    struct stat* info, std::string* where);

// Opens `path` of the open share `share` (its parts after its name, following
// links) for reading, once it is known where it really leads: inside the
// share's folder, to a folder when `folder`, else to a regular file (never a
// pipe or a device, which are not even opened). NotFound() otherwise. `real`
// gets the kernel's path of what was opened.
Status OpenInShare(const OpenShare& share, const SharePath& path, bool folder, UniqueFd* fd,
                   std::string* real = nullptr);
