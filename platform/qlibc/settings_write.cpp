// Writing one key of a settings file so that concurrent writers lose nothing and
// a writer killed at any moment leaves a whole file: a lock beside the file,
// then a complete new copy renamed over it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fd_io.h"
#include "qlibc.h"
#include "settings_cache.h"
#include "settings_line.h"
#include "unique_fd.h"

namespace {

constexpr unsigned kNewFileMode = 0644;
// The new copy is "<file>.new." and mkstemp's six characters.
constexpr char kCopyInfix[] = ".new.";
constexpr size_t kCopySuffixLength = 6;

// Holds an exclusive flock on "<file>.lock". The settings file itself cannot
// carry the lock: it is replaced by rename, and a lock on the old inode would
// not stop a writer that opened the new one.
class WriteLock {
 public:
  explicit WriteLock(const std::string& file)
      : fd_(open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    while (fd_.valid() && flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) fd_.Reset();
    }
  }
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

// The current contents, or an empty file of the default mode when there is none.
bool LoadCurrent(const char* file, qlibc::FileBytes* bytes) {
  UniqueFd fd(open(file, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    bytes->size = 0;
    bytes->mode = kNewFileMode;
    return errno == ENOENT;
  }
  return qlibc::ReadWholeFile(fd.get(), bytes);
}

// The file with the key's first line replaced (or a line appended) and any
// later lines of the same key dropped; every other byte as it was.
std::string Rewrite(const qlibc::FileBytes& bytes, const char* key, const char* value) {
  const char* data = bytes.data.get();
  size_t keyLength = strlen(key);
  std::string out;
  out.reserve(bytes.size + strlen(value) + keyLength + 8);
  size_t pos = 0;
  bool replaced = false;
  qlibc::KeyLine line;
  while (qlibc::FindKeyLine(data, bytes.size, key, keyLength, pos, &line)) {
    out.append(data + pos, line.begin - pos);
    if (!replaced) {
      qlibc::AppendKeyLine(&out, key, value);
      replaced = true;
      pos = line.end;
    } else {
      pos = line.end < bytes.size ? line.end + 1 : line.end;
    }
  }
  out.append(data + pos, bytes.size - pos);
  if (!replaced) {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    qlibc::AppendKeyLine(&out, key, value);
    out.push_back('\n');
  }
  return out;
}

// One log line for a write that failed, with the path and errno's text, so
// that the reason of a failed set is in the log; always false.
bool Failed(const char* what, const std::string& path) {
  syslog(LOG_ERR, "qlibc: cannot %s %s: %s", what, path.c_str(), strerror(errno));
  return false;
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Makes the rename itself durable.
bool SyncFolder(const std::string& folder) {
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && fsync(fd.get()) == 0;
}

std::string BaseName(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// New copies are only made under the lock, so any copy found while holding it
// was left by a writer that died before its rename; without this a killed
// writer's copies would pile up in the folder for good.
void RemoveLeftCopies(const std::string& file) {
  DIR* folder = opendir(FolderOf(file).c_str());
  if (folder == nullptr) return;
  std::string prefix = BaseName(file) + kCopyInfix;
  while (const dirent* entry = readdir(folder)) {
    size_t length = strlen(entry->d_name);
    if (length == prefix.size() + kCopySuffixLength &&
        strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
      unlinkat(dirfd(folder), entry->d_name, 0);
    }
  }
  closedir(folder);
}

// Writes `text` to a new file beside `file` and renames it over `file`.
bool ReplaceFile(const std::string& file, const std::string& text, unsigned mode) {
  RemoveLeftCopies(file);
  std::string tmpPath = file + kCopyInfix + "XXXXXX";
  UniqueFd fd(mkostemp(&tmpPath[0], O_CLOEXEC));
  if (!fd.valid()) return Failed("create", tmpPath);
  bool written = fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), text.data(), text.size()) &&
                 fsync(fd.get()) == 0;
  written = fd.Close() && written;
  if (!written || rename(tmpPath.c_str(), file.c_str()) != 0) {
    Failed(written ? "rename onto" : "write", written ? file : tmpPath);
    unlink(tmpPath.c_str());
    return false;
  }
  return SyncFolder(FolderOf(file)) || Failed("flush the folder of", file);
}

}  // namespace

int QLIBCFileSetKeyValue(const char* file, const char* key, const char* value) {
  if (file == nullptr || key == nullptr || value == nullptr || *file == '\0') return -1;
  if (!qlibc::IsValidKey(key, strlen(key))) return -1;
  // Whatever this call kept may be what is about to change: the next read
  // goes to the file. Every kept file goes, since two paths may name one file.
  qlibc::DropCachedFiles();
  WriteLock lock(file);
  if (!lock.held()) {
    Failed("lock", std::string(file) + ".lock");
    return -1;
  }
  qlibc::FileBytes current;
  if (!LoadCurrent(file, &current)) {
    Failed("read", file);
    return -1;
  }
  return ReplaceFile(file, Rewrite(current, key, value), current.mode) ? 0 : -1;
}

int QLIBCINFOSetKeyValue(const char* key, const char* value) {
  return QLIBCFileSetKeyValue(QLIBC_INFO_FILE, key, value);
}
