// Reading one key of a settings file. The module reads a file once per key, so
// a read is one open, one fstat, one read and one scan of the bytes in memory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qlibc.h"
#include "settings_line.h"

int QLIBCFileGetKeyValue(const char* file, const char* key, char* value, int size, int flags) {
  if (file == nullptr || key == nullptr || value == nullptr || size <= 0 || flags != 0) return -1;
  size_t keyLength = strlen(key);
  if (!qlibc::IsValidKey(key, keyLength)) return -1;

  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  qlibc::FileBytes bytes;
  bool read = qlibc::ReadWholeFile(fd, &bytes);
  close(fd);
  if (!read) return -1;

  qlibc::KeyLine line;
  if (!qlibc::FindKeyLine(bytes.data.get(), bytes.size, key, keyLength, 0, &line)) return 0;
  qlibc::UnescapeValue(bytes.data.get(), line, value, static_cast<size_t>(size));
  return 1;
}
