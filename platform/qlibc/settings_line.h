// The line format of the settings file, shared by the reader and the writer:
// which keys are valid, how a key's line is found and parsed, and how a value is
// escaped and unescaped.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

namespace qlibc {

// 1 to 255 bytes of letters, digits, "_", "-" and ".".
bool IsValidKey(const char* key, size_t length);

// Where a key's line lies in the file's bytes and where its value is, as stored.
struct KeyLine {
  size_t begin = 0;       // the line's first byte
  size_t end = 0;         // the line's newline, or the end of the file
  size_t valueBegin = 0;  // the stored value, without its quotes
  size_t valueEnd = 0;
  bool quoted = false;    // whether the stored value holds escapes
};

// Finds the first line at or after `from` (a line start) that parses and holds
// `key`. A line matches when it starts with the key, then "=" with any blanks
// (spaces, tabs) before and after it, then either a quoted value whose closing
// quote is followed by nothing but blanks and CR, or an unquoted value that
// runs to the line's end (less a final CR). Other lines never match.
bool FindKeyLine(const char* data, size_t size, const char* key, size_t keyLength, size_t from,
                 KeyLine* line);

// Writes the stored value into `out` as the bytes it stands for, at most
// `outSize` - 1 of them, and a NUL after them.
void UnescapeValue(const char* data, const KeyLine& line, char* out, size_t outSize);

// Appends `key="value"` with the value escaped, without a newline.
void AppendKeyLine(std::string* out, const char* key, const char* value);

// Which file a path named and how it stood when it was read. A later change
// shows in it, unless it falls in the same tick of the file times as the change
// before it (see kSettleSeconds in settings_cache.h).
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

// The stamp of what `st` describes, and whether `stamp` is it.
FileStamp StampOf(const struct stat& st);
bool SameStamp(const FileStamp& stamp, const struct stat& st);

// The whole of a file read with one fstat and read, for a parse in memory.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  unsigned mode = 0;  // permission bits of the file
  FileStamp stamp;    // as fstat gave it before the read
};

// Reads the regular file open at `fd`. Returns false on a read error or when
// the descriptor is not a regular file.
bool ReadWholeFile(int fd, FileBytes* bytes);

}  // namespace qlibc
