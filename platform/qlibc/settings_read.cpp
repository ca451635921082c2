// Reading one key of a settings file. The module reads a file once per key, so
// a read is one open, one read into a buffer on the stack and one scan of the
// bytes in memory; system calls are most of its cost. Inside a call's bracket
// (settings_cache.h) the file is read whole once, later reads only scan, and
// later calls read it again only when a stat shows it changed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "qlibc.h"
#include "settings_cache.h"
#include "settings_line.h"
#include "unique_fd.h"

namespace {

// Settings files are a few tens of kilobytes; larger ones take the slower road.
constexpr size_t kStackBytes = 64 * 1024;

// Finds `key` in the bytes and copies its value out. Returns the read's result.
int ExtractValue(const char* data, size_t size, const char* key, size_t keyLength, char* value,
                 int valueSize) {
  qlibc::KeyLine line;
  if (!qlibc::FindKeyLine(data, size, key, keyLength, 0, &line)) return 0;
  qlibc::UnescapeValue(data, line, value, static_cast<size_t>(valueSize));
  return 1;
}

int OpenForReading(const char* file, UniqueFd* fd) {
  fd->Reset(open(file, O_RDONLY | O_CLOEXEC));
  if (fd->valid()) return 1;
  return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

// The read inside a call's bracket: from the kept bytes, or the whole file read
// once and kept (and, when there is no room to keep it, used for this read). A
// missing file is kept as one with no bytes, so that a call that reads many keys
// of a file that is not there looks for it once; every key of it is missing.
int ReadThroughCache(const char* file, const char* key, size_t keyLength, char* value, int size) {
  const qlibc::FileBytes* kept = qlibc::CachedFile(file);
  if (kept == nullptr) {
    timespec openedAt;
    clock_gettime(CLOCK_REALTIME, &openedAt);
    UniqueFd fd;
    int opened = OpenForReading(file, &fd);
    if (opened < 0) return opened;
    qlibc::FileBytes bytes;
    if (opened > 0 && !qlibc::ReadWholeFile(fd.get(), &bytes)) return -1;
    kept = qlibc::KeepFile(file, opened > 0, &bytes, openedAt);
    if (kept == nullptr) return ExtractValue(bytes.data.get(), bytes.size, key, keyLength, value, size);
  }
  return ExtractValue(kept->data.get(), kept->size, key, keyLength, value, size);
}

}  // namespace

int QLIBCFileGetKeyValue(const char* file, const char* key, char* value, int size, int flags) {
  if (file == nullptr || key == nullptr || value == nullptr || size <= 0 || flags != 0) return -1;
  size_t keyLength = strlen(key);
  if (!qlibc::IsValidKey(key, keyLength)) return -1;
  if (qlibc::CallCacheOn()) return ReadThroughCache(file, key, keyLength, value, size);

  UniqueFd fd;
  int opened = OpenForReading(file, &fd);
  if (opened <= 0) return opened;
  char stack[kStackBytes];
  ssize_t got;
  do {
    got = read(fd.get(), stack, sizeof stack);
  } while (got < 0 && errno == EINTR);
  // A read of a regular file that returns less than asked has reached its end:
  // no fstat is needed for a file that fits. One that fills the buffer is read
  // whole by size instead (and fstat then refuses what is not a regular file).
  int result = -1;
  if (got >= 0 && static_cast<size_t>(got) < sizeof stack) {
    result = ExtractValue(stack, static_cast<size_t>(got), key, keyLength, value, size);
  } else if (got >= 0 && lseek(fd.get(), 0, SEEK_SET) == 0) {
    qlibc::FileBytes bytes;
    if (qlibc::ReadWholeFile(fd.get(), &bytes)) {
      result = ExtractValue(bytes.data.get(), bytes.size, key, keyLength, value, size);
    }
  }
  return result;
}
