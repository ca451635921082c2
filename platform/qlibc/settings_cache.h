// The settings files read during one call, kept per thread between
// QLIBCCallCacheBegin and QLIBCCallCacheEnd (see qlibc.h).
#pragma once

#include "settings_line.h"

namespace qlibc {

// Whether the calling thread is inside a call's bracket.
bool CallCacheOn();

// The kept bytes of `file` (the path as given), or null when none are kept.
const FileBytes* CachedFile(const char* file);

// Keeps `bytes` as those of `file` when the bracket is on and there is room.
// Returns the kept copy, or null when it was not kept (`bytes` is then left
// untouched, for the caller to use once).
const FileBytes* KeepFile(const char* file, FileBytes* bytes);

// Drops every file kept on the calling thread; the bracket stays as it was.
void DropCachedFiles();

}  // namespace qlibc
