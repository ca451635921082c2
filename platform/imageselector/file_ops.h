// Durable file operations the histories are built from: a copy that reaches the
// disk, an atomic replace, folder creation and listing.
#pragma once

#include "outcome.h"

#include <string>
#include <vector>

namespace ImageSelectorUtils {

// Copies the regular file `source` to `target` (created or truncated, mode 0644)
// and starts writing it to the disk without waiting; SyncPath then waits, so
// that other work can overlap the disk writes.
Outcome CopyFileStartingWriteback(const std::string& source, const std::string& target);

// Flushes an existing file, or a folder's entries, to the disk.
Outcome SyncPath(const std::string& path);

// Replaces `path` with `contents` so that readers see the old or the new file,
// never a part: written beside it, flushed, renamed over it, folder flushed.
Outcome ReplaceFileAtomically(const std::string& path, const std::string& contents);

// Creates `dir` and any missing parents with mode 0755; success if it exists.
Outcome MakeDirs(const std::string& dir);

// The names in `dir`, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ListDir(const std::string& dir);

// The whole file, or nothing when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string* contents);

}  // namespace ImageSelectorUtils
