// The per-thread store of settings files read by calls. A call runs on one
// thread from start to end, so a thread-local store needs no lock and a call on
// one thread never sees what another thread's call kept.
//
// A host runs call after call reading the same few files, and opening and
// reading a file costs several times a stat of it, so what one call read is
// kept for the next: the next call's first read of the file stats it and uses
// the kept bytes only while the file is still the one they came from, with the
// same size and times. File times are coarse (the kernel's clock tick, or
// whole seconds on some file systems): a change made in the same tick as the
// one before it, of the same size and in place, would leave the times as they
// were. So bytes whose file had changed shortly before they were read are
// never used by a later call; for any others, a later change shows in the
// change time, which nothing but the kernel sets.
#include "settings_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "qlibc.h"

namespace qlibc {

namespace {

// A host's calls read one or two settings files; these bounds only keep an
// unusual caller from holding much memory.
constexpr size_t kMaxFiles = 4;
constexpr size_t kMaxFileBytes = 1u << 20;

struct KeptFile {
  std::string path;
  FileBytes bytes;
  bool present = false;    // false: kept as missing
  bool lasting = false;    // may be used by later calls (once a stat agrees)
  bool seenInCall = false; // checked or read during the call in progress
};

struct CallCache {
  bool on = false;
  std::vector<KeptFile> files;
};

thread_local CallCache tCache;

// Whether `kept`, read by an earlier call, is still what its path names.
bool StillTheSame(const KeptFile& kept) {
  if (!kept.lasting) return false;
  struct stat st;
  if (stat(kept.path.c_str(), &st) != 0) {
    return !kept.present && (errno == ENOENT || errno == ENOTDIR);
  }
  return kept.present && S_ISREG(st.st_mode) && SameStamp(kept.bytes.stamp, st);
}

// Whether a change to the file after `openedAt` is sure to show in its stamp.
bool Lasting(bool present, const FileStamp& stamp, timespec openedAt) {
  return !present || stamp.changed.tv_sec + kSettleSeconds < openedAt.tv_sec;
}

}  // namespace

bool CallCacheOn() { return tCache.on; }

const FileBytes* CachedFile(const char* file) {
  auto& files = tCache.files;
  for (size_t i = 0; i < files.size(); ++i) {
    KeptFile& kept = files[i];
    if (kept.path != file) continue;
    if (kept.seenInCall || StillTheSame(kept)) {
      kept.seenInCall = true;
      return &kept.bytes;
    }
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
    return nullptr;
  }
  return nullptr;
}

const FileBytes* KeepFile(const char* file, bool present, FileBytes* bytes, timespec openedAt) {
  if (!tCache.on || bytes->size > kMaxFileBytes) return nullptr;
  auto& files = tCache.files;
  KeptFile* slot = nullptr;
  if (files.size() < kMaxFiles) {
    slot = &files.emplace_back();
  } else {
    // A file that this call has not used gives way to one that it reads.
    for (KeptFile& kept : files) {
      if (!kept.seenInCall) slot = &kept;
    }
    if (slot == nullptr) return nullptr;
  }
  bool lasting = Lasting(present, bytes->stamp, openedAt);
  *slot = KeptFile{file, std::move(*bytes), present, lasting, true};
  return &slot->bytes;
}

void DropCachedFiles() { tCache.files.clear(); }

}  // namespace qlibc

void QLIBCCallCacheBegin(void) {
  for (qlibc::KeptFile& kept : qlibc::tCache.files) kept.seenInCall = false;
  qlibc::tCache.on = true;
}

void QLIBCCallCacheEnd(void) { qlibc::tCache.on = false; }
