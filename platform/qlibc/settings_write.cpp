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

#include "qlibc.h"
#include "settings_cache.h"
#include "settings_line.h"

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
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The current contents, or an empty file of the default mode when there is none.
bool LoadCurrent(const char* file, qlibc::FileBytes* bytes) {
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    bytes->size = 0;
    bytes->mode = kNewFileMode;
    return errno == ENOENT;
  }
  bool read = qlibc::ReadWholeFile(fd, bytes);
  close(fd);
  return read;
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

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Makes the rename itself durable.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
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
  int fd = mkostemp(&tmpPath[0], O_CLOEXEC);
  if (fd < 0) return Failed("create", tmpPath);
  bool written = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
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
