// The library's edge: arguments are checked and turned into a History, results
// are copied into the callers' buffers, and every failure becomes 0 with one
// log line. No exception leaves the library.
#include "image_selector.h"

#include "history.h"
#include "preference_dir.h"

#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>
#include <exception>
#include <optional>

namespace ImageSelectorUtils {
namespace {

// Each entry includes its dot and is matched whole by CheckFileType, without regard to case:
// ".JPG" passes, "jpg" does not.
constexpr const char* kAcceptedExtensions[] = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"};

// Yields a history for exactly two words, compared with case, so "Logo" gives none. An empty
// optional is how a bad argument travels on: KeyOf, ExtensionOf and AddTo each turn it into 0.
std::optional<History> LoginHistory(const char* kindWord) {
  if (kindWord == nullptr) return std::nullopt;
  if (std::strcmp(kindWord, "logo") != 0 && std::strcmp(kindWord, "background") != 0) {
    return std::nullopt;
  }
  return History::Login(kindWord);
}

// The name is checked before History::Desktop receives it, so a refused name never reaches the
// history code.
std::optional<History> DesktopHistory(const std::string& userName) {
  if (!IsSafeUserName(userName)) return std::nullopt;
  return History::Desktop(userName);
}

// A caller cannot tell a refused history from one whose key cannot be read: both give 0.
int KeyOf(const std::optional<History>& history) {
  return history ? history->ReadKey().value_or(0) : 0;
}

// Copies `text` with its NUL when it fits in `size` bytes.
bool CopyOut(const std::string& text, char* buffer, int size) {
  // The NUL needs a byte of its own: a text of 10 characters needs a size of at least 11. On
  // refusal the buffer is left untouched.
  if (buffer == nullptr || size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

int ExtensionOf(const std::optional<History>& history, int slot, char* ext, int size) {
  if (!history || slot < 0 || slot >= kSlotCount || ext == nullptr || size <= 0) return 0;
  std::string found;
  if (!history->FindExtension(slot, &found)) return 0;
  // A long extension is cut, not refused: with a size of 4, ".jpeg" is returned as ".jp" and the
  // result is still 1. The check above keeps size - 1 from going negative.
  found.resize(std::min(found.size(), static_cast<size_t>(size - 1)));
  std::memcpy(ext, found.c_str(), found.size() + 1);
  return 1;
}

int Refuse(const std::string& why) {
  syslog(LOG_ERR, "imageselector: %s", why.c_str());
  return 0;
}

// Cheap argument checks come first, so that nothing is stored when one of them fails.
int AddTo(const std::optional<History>& history, const char* source, const char* ext,
          char* storedPath, char* thumbPath, int storedPathSize, int thumbPathSize) {
  if (!history) return Refuse("no such history");
  if (source == nullptr || *source == '\0') return Refuse("no source file");
  // This also refuses a null extension, so the code below can use ext as a string.
  if (!CheckFileType(ext))
    return Refuse(std::string("refused extension: ") + (ext ? ext : "(none)"));
  // Every slot's path has the same length; refuse before storing anything
  // whose path could not be reported.
  if (storedPath == nullptr || storedPathSize <= 0 ||
      history->EntryPath(0, ext).size() >= static_cast<size_t>(storedPathSize)) {
    return Refuse("the buffer for the stored path is too small");
  }
  try {
    std::string stored;
    std::string thumb;
    Outcome added = history->Add(source, ext, &stored, &thumb);
    if (!added.ok()) return Refuse(added.error);
    // The stored path was measured above. A thumbnail path that is missing its buffer or does not
    // fit is not copied, yet the result stays 1 because the image is already in the history.
    CopyOut(stored, storedPath, storedPathSize);
    CopyOut(thumb, thumbPath, thumbPathSize);
    return 1;
  } catch (const std::exception& error) {
    return Refuse(error.what());
  }
}

}  // namespace

int GetLoginIndexKey(const char* kindWord) { return KeyOf(LoginHistory(kindWord)); }

int GetDesktopIndexKey(const std::string& userName) { return KeyOf(DesktopHistory(userName)); }

int GetLoginFileExtByIndex(int index, const char* kindWord, char* ext, int size) {
  return ExtensionOf(LoginHistory(kindWord), index, ext, size);
}

int GetDesktopFileExtByIndex(const std::string& userName, int index, char* ext, int size) {
  return ExtensionOf(DesktopHistory(userName), index, ext, size);
}

int AddLoginHistory(const char* kindWord, const char* source, const char* ext, char* storedPath,
                    char* thumbPath, int storedPathSize, int thumbPathSize) {
  return AddTo(LoginHistory(kindWord), source, ext, storedPath, thumbPath, storedPathSize,
               thumbPathSize);
}

int AddDesktopHistory(const std::string& userName, const char* source, const char* ext,
                      char* storedPath, char* thumbPath, int storedPathSize, int thumbPathSize) {
  return AddTo(DesktopHistory(userName), source, ext, storedPath, thumbPath, storedPathSize,
               thumbPathSize);
}

int CheckFileType(const char* ext) {
  if (ext == nullptr) return 0;
  for (const char* accepted : kAcceptedExtensions) {
    if (strcasecmp(ext, accepted) == 0) return 1;
  }
  return 0;
}

// Judges the size alone, not the content: an empty regular file passes, and so does one of exactly
// kMaxLoginLogoBytes. stat follows symbolic links, so a link is judged by its target; directories
// and missing files give 0.
int CheckFileSize(const char* path) {
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return info.st_size <= kMaxLoginLogoBytes ? 1 : 0;
}

}  // namespace ImageSelectorUtils
