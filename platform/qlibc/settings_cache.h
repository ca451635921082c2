// The settings files read by calls, kept per thread between calls and used
// between QLIBCCallCacheBegin and QLIBCCallCacheEnd (see qlibc.h).
#pragma once

#include <ctime>

#include "settings_line.h"

namespace qlibc {

// Bytes are used by a later call only when their file had not changed in this
// many seconds before it was read: as long as the coarsest file times that a
// settings file may have (FAT's two seconds), so that a change after the read
// cannot leave the change time as it was.
constexpr time_t kSettleSeconds = 2;

// Whether the calling thread is inside a call's bracket.
bool CallCacheOn();

// The kept bytes of `file` (the path as given), or null when none are kept or
// when those kept by an earlier call may no longer be what the file holds. The
// first time a call asks for a file, a stat of it decides. A pointer given out
// stays valid until the next CachedFile, KeepFile or drop on the thread.
const FileBytes* CachedFile(const char* file);

// Keeps `bytes` as those of `file` (missing when `present` is false), read from
// `openedAt` (CLOCK_REALTIME, taken before the open), when the bracket is on
// and there is room. Returns the kept copy, or null when it was not kept
// (`bytes` is then left untouched, for the caller to use once).
const FileBytes* KeepFile(const char* file, bool present, FileBytes* bytes, timespec openedAt);

// Drops every file kept on the calling thread; the bracket stays as it was.
void DropCachedFiles();

}  // namespace qlibc
