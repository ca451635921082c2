// Making a temporary file under the folder's lock, after sweeping away the
// files whose makers have died. A file's flock goes with the last descriptor
// of it, whichever way its process ends, so an unlocked file of the pattern is
// one that nobody can still be using.
#include "base/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Shared by the sweep's length test and the pattern given to mkostemp, which must agree or
// leftovers would go unrecognised.
constexpr size_t kRandomPart = 6;

void RemoveUnlocked(const std::string& dir, const std::string& prefix) {
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    const size_t length = std::strlen(entry->d_name);
    // With the prefix "upload-" (7 characters) only names of 13 characters that begin with it go
    // on. The length is tested first, so the comparison never reads past a shorter name.
    if (length != prefix.size() + kRandomPart || prefix.compare(0, prefix.size(), entry->d_name,
                                                                prefix.size()) != 0) {
      continue;
    }
    // Opening the file anew gives a lock of its own, so flock conflicts even with a TempFile held
    // by this same process. A symbolic link fails to open and is left alone.
    UniqueFd file(openat(dirfd(folder), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.valid() && flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dirfd(folder), entry->d_name, 0);
    }
  }
  closedir(folder);
}

}  // namespace

TempFile::~TempFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

// The exchange leaves the other path empty, so the destructor of the moved-from object unlinks
// nothing.
TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), fd_(std::move(other.fd_)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is removed first, as its path is about to be overwritten.
    if (!path_.empty()) unlink(path_.c_str());
    path_ = std::exchange(other.path_, std::string());
    fd_ = std::move(other.fd_);
  }
  return *this;
}

Status TempFile::Make(const std::string& dir, const std::string& prefix, bool sweep) {
  // Held until the function returns, so it covers both the sweep and the gap between mkostemp and
  // flock, when the new file would look abandoned.
  UniqueFd turn(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  while (turn.valid() && flock(turn.get(), LOCK_EX) != 0) {
    if (errno != EINTR) turn.Reset();
  }
  if (!turn.valid()) return Status::Error("cannot lock " + dir + ": " + std::strerror(errno));
  if (sweep) RemoveUnlocked(dir, prefix);
  std::string pattern = dir + "/" + prefix + std::string(kRandomPart, 'X');
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd file(mkostemp(name.data(), O_CLOEXEC));
  if (!file.valid()) {
    return Status::Error("cannot make a temporary file in " + dir + ": " + std::strerror(errno));
  }
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    // Kept because unlink may change errno, which the caller may read.
    const int error = errno;
    unlink(name.data());
    errno = error;
    return Status::Error("cannot lock " + std::string(name.data()) + ": " + std::strerror(error));
  }
  *this = TempFile();
  // The object takes the file over only now, when nothing more can fail.
  path_ = name.data();
  fd_ = std::move(file);
  return Status::Ok();
}
