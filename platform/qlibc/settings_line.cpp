// Parsing and writing single lines of the settings file. Everything here works
// on the bytes of a file already in memory: no stdio, no allocation per line.
#include "settings_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qlibc {

namespace {

constexpr size_t kMaxKeyLength = 255;

bool IsKeyByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Completes `line` for the candidate whose value starts at line->valueBegin.
bool ParseValue(const char* data, size_t size, KeyLine* line) {
  const void* newline = memchr(data + line->valueBegin, '\n', size - line->valueBegin);
  line->end = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - data)
                                 : size;
  size_t pos = line->valueBegin;
  if (pos == line->end || data[pos] != '"') {
    line->quoted = false;
    line->valueEnd = line->end;
    if (line->valueEnd > pos && data[line->valueEnd - 1] == '\r') --line->valueEnd;
    return true;
  }
  line->quoted = true;
  line->valueBegin = ++pos;
  while (pos < line->end && data[pos] != '"') pos += data[pos] == '\\' ? 2 : 1;
  if (pos >= line->end) return false;
  line->valueEnd = pos;
  for (++pos; pos < line->end; ++pos) {
    char c = data[pos];
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

size_t SkipBlanks(const char* data, size_t size, size_t pos) {
  while (pos < size && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
  return pos;
}

// Parses the line at `begin`, which starts with the key: blanks, "=", blanks,
// then the value. Lines written by hand often have blanks around the "=".
bool ParseLineAt(const char* data, size_t size, size_t begin, size_t keyLength, KeyLine* line) {
  size_t equals = SkipBlanks(data, size, begin + keyLength);
  if (equals == size || data[equals] != '=') return false;
  line->begin = begin;
  line->valueBegin = SkipBlanks(data, size, equals + 1);
  return ParseValue(data, size, line);
}

}  // namespace

bool IsValidKey(const char* key, size_t length) {
  if (length == 0 || length > kMaxKeyLength) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!IsKeyByte(static_cast<unsigned char>(key[i]))) return false;
  }
  return true;
}

bool FindKeyLine(const char* data, size_t size, const char* key, size_t keyLength, size_t from,
                 KeyLine* line) {
  if (from == 0 && size > keyLength && memcmp(data, key, keyLength) == 0 &&
      ParseLineAt(data, size, 0, keyLength, line)) {
    return true;
  }
  // Looking for "\nkey" finds only candidates at a line start, in one scan;
  // ParseLineAt then tells "key =" from a longer key such as "keys=".
  char pattern[kMaxKeyLength + 1];
  pattern[0] = '\n';
  memcpy(pattern + 1, key, keyLength);
  size_t patternLength = keyLength + 1;
  size_t pos = from > 0 ? from - 1 : 0;
  while (pos + patternLength <= size) {
    const void* hit = memmem(data + pos, size - pos, pattern, patternLength);
    if (hit == nullptr) return false;
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
    if (ParseLineAt(data, size, at + 1, keyLength, line)) return true;
    pos = at + 1;
  }
  return false;
}

void UnescapeValue(const char* data, const KeyLine& line, char* out, size_t outSize) {
  size_t written = 0;
  size_t pos = line.valueBegin;
  while (pos < line.valueEnd && written + 1 < outSize) {
    unsigned char c = static_cast<unsigned char>(data[pos++]);
    if (line.quoted && c == '\\' && pos < line.valueEnd) {
      c = static_cast<unsigned char>(data[pos++]);
      if (c == 'n') {
        c = '\n';
      } else if (c == 'r') {
        c = '\r';
      } else if (c == 't') {
        c = '\t';
      } else if (c == 'x' && pos + 1 < line.valueEnd && HexDigit(data[pos]) >= 0 &&
                 HexDigit(data[pos + 1]) >= 0) {
        c = static_cast<unsigned char>(HexDigit(data[pos]) * 16 + HexDigit(data[pos + 1]));
        pos += 2;
      }
      // Any other escaped byte, \" and \\ included, stands for itself.
    }
    out[written++] = static_cast<char>(c);
  }
  out[written] = '\0';
}

void AppendKeyLine(std::string* out, const char* key, const char* value) {
  static const char kHex[] = "0123456789abcdef";
  out->append(key);
  out->append("=\"");
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p != 0; ++p) {
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c == '\t') {
      out->append("\\t");
    } else if (c < 0x20 || c == 0x7f) {
      out->append("\\x");
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 0xf]);
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  out->push_back('"');
}

FileStamp StampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool SameStamp(const FileStamp& stamp, const struct stat& st) {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return stamp.device == st.st_dev && stamp.inode == st.st_ino && stamp.size == st.st_size &&
         same(stamp.modified, st.st_mtim) && same(stamp.changed, st.st_ctim);
}

bool ReadWholeFile(int fd, FileBytes* bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes->mode = st.st_mode & 07777;
  bytes->stamp = StampOf(st);
  size_t capacity = static_cast<size_t>(st.st_size);
  bytes->data.reset(new char[capacity > 0 ? capacity : 1]);
  bytes->size = 0;
  // The file is replaced by rename, never rewritten in place, so the size that
  // fstat gave is the size of what this descriptor reads.
  while (bytes->size < capacity) {
    ssize_t n = read(fd, bytes->data.get() + bytes->size, capacity - bytes->size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes->size += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace qlibc
