// The per-thread store of settings files read during one call. A call runs on
// one thread from start to end, so a thread-local store needs no lock and a
// call on one thread never sees what another thread's call kept.
#include "settings_cache.h"

#include <string>
#include <utility>
#include <vector>

#include "qlibc.h"

namespace qlibc {

namespace {

// A call reads one or two settings files; these bounds only keep an unusual
// caller from holding much memory for the length of its call.
constexpr size_t kMaxFiles = 4;
constexpr size_t kMaxFileBytes = 1u << 20;

struct KeptFile {
  std::string path;
  FileBytes bytes;
};

struct CallCache {
  bool on = false;
  std::vector<KeptFile> files;
};

thread_local CallCache tCache;

}  // namespace

bool CallCacheOn() { return tCache.on; }

const FileBytes* CachedFile(const char* file) {
  for (const KeptFile& kept : tCache.files) {
    if (kept.path == file) return &kept.bytes;
  }
  return nullptr;
}

const FileBytes* KeepFile(const char* file, FileBytes* bytes) {
  if (!tCache.on || tCache.files.size() == kMaxFiles || bytes->size > kMaxFileBytes) {
    return nullptr;
  }
  // Room for all of them at once: a pointer handed out stays valid.
  tCache.files.reserve(kMaxFiles);
  tCache.files.push_back(KeptFile{file, std::move(*bytes)});
  return &tCache.files.back().bytes;
}

void DropCachedFiles() { tCache.files.clear(); }

}  // namespace qlibc

void QLIBCCallCacheBegin(void) {
  qlibc::DropCachedFiles();
  qlibc::tCache.on = true;
}

void QLIBCCallCacheEnd(void) {
  qlibc::DropCachedFiles();
  qlibc::tCache.on = false;
}
