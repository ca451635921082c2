// Durable file operations: every step checks its result, so that a history
// entry is only reported stored once its bytes are on the disk.
#include "file_ops.h"

#include "fd_io.h"
#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ImageSelectorUtils {
namespace {

// Reads errno, so it must be called before any other call can change it.
Outcome Errno(const std::string& what, const std::string& path) {
  return Outcome::Fail(what + " " + path + ": " + std::strerror(errno));
}

// In the kernel when it can (no copies through this process), else by reading
// and writing.
bool CopyBytes(int from, int to) {
  for (;;) {
    // Null offsets make the kernel move both descriptors' own offsets, so each round, and
    // CopyToEnd after a fallback, goes on where the last one stopped.
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean that the kernel cannot copy between this pair of files, which plain reads
    // and writes may still do. Any other is a real failure.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  return CopyToEnd(from, to);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Outcome CopyFileStartingWriteback(const std::string& source, const std::string& target) {
  UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return Errno("cannot open", source);
  struct stat info {};
  // Checked on the open descriptor, so it holds for the very file that is copied, and before the
  // target is opened, so that a refused source does not truncate it.
  if (fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Outcome::Fail("not a regular file: " + source);
  }
  UniqueFd out(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.valid()) return Errno("cannot create", target);
  if (!CopyBytes(in.get(), out.get())) return Errno("cannot copy to", target);
  // A length of 0 means up to the end of the file. This is only a head start, so its result is not
  // needed: SyncPath is what waits and reports.
  sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!out.Close()) return Errno("cannot write", target);
  return Outcome::Ok();
}

Outcome SyncPath(const std::string& path) {
  // Reading access is enough for fsync, and a folder cannot be opened for writing.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Errno("cannot open", path);
  if (fsync(fd.get()) != 0) return Errno("cannot flush", path);
  return Outcome::Ok();
}

Outcome ReplaceFileAtomically(const std::string& path, const std::string& contents) {
  // In the same folder, hence normally on the same file system, as rename requires. The name is
  // fixed, so callers replacing one path must take turns.
  const std::string temp = path + ".new";
  {
    UniqueFd out(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.valid()) return Errno("cannot create", temp);
    if (!WriteAll(out.get(), contents.data(), contents.size()) || fsync(out.get()) != 0 ||
        !out.Close()) {
      // The message is built before unlink, which may overwrite errno.
      Outcome failed = Errno("cannot write", temp);
      unlink(temp.c_str());
      return failed;
    }
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    Outcome failed = Errno("cannot rename onto", path);
    unlink(temp.c_str());
    return failed;
  }
  // The rename survives a crash only once the folder is flushed. If this fails, `path` already has
  // the new contents.
  return SyncPath(ParentOf(path));
}

Outcome MakeDirs(const std::string& dir) {
  // For "/a/b" this makes "/a", then "/a/b": the search starts at 1 to pass over the leading
  // slash, and the last round, with npos, takes the whole path.
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return Errno("cannot create", part);
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked
  // here.
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Outcome::Fail("not a folder: " + dir);
  }
  return Outcome::Ok();
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  return names;
}

bool ReadSmallFile(const std::string& path, std::string* contents) {
  UniqueFd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return false;
  // ReadToEnd appends, so what the string held before must go first.
  contents->clear();
  return ReadToEnd(in.get(), contents);
}

}  // namespace ImageSelectorUtils
