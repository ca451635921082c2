// Checking and resolving a state folder's path.
#include "state/state_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kViewDirs[] = {"/etc", "/usr"};

bool IsInside(const std::string& path, const std::string& dir) {
  // The slash is part of the comparison so that only whole names match: for "/etc" the first five
  // characters must be "/etc/", which "/etc/x" has and "/etcetera" has not.
  return path == dir || path.compare(0, dir.size() + 1, dir + "/") == 0;
}

// Refuses a state path that the overlay options cannot hold or that lies where
// it would hide itself.
Status CheckStatePath(const std::string& path) {
  // OpenState handles the exact "/" before a path gets here; other spellings such as "/." and
  // links to the root end up in this refusal.
  if (path == "/") {
    return Status::Error("the state folder " + path + " is the root folder: pass exactly "
                         "--state / to run on the appliance itself, without a view");
  }
  // In overlay mount options a comma separates options, a colon separates lower layers and a
  // backslash escapes.
  if (path.find_first_of(",:\\") != std::string::npos) {
    return Status::Error("the state folder " + path +
                         " holds one of , : \\ which the overlay cannot take: choose another");
  }
  for (const char* dir : kViewDirs) {
    if (IsInside(path, dir)) {
      return Status::Error("the state folder " + path + " is inside " + dir +
                           ", which it would hide: choose one elsewhere");
    }
  }
  return Status::Ok();
}

// `path` made absolute and cleaned of "." and ".." without looking at the disk.
std::string LexicalAbsolute(const std::string& path) {
  std::string joined = path;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    joined = std::string(getcwd(cwd, sizeof cwd) != nullptr ? cwd : "") + "/" + path;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    // Without another slash find gives npos, which min turns into the end of the text; `start`
    // then lands past the end and the loop stops.
    size_t end = std::min(joined.find('/', start), joined.size());
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root stays at the root, as in the file system.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string clean;
  for (const std::string& part : parts) clean += "/" + part;
  return clean.empty() ? "/" : clean;
}

}  // namespace

Status MakeDirs(const std::string& path) {
  // Each prefix that ends before a slash or at the end is made in turn: "/a/b" gives "/a", then
  // "/a/b". Starting at 1 skips the leading slash, which would give an empty prefix.
  for (size_t slash = 1; slash <= path.size(); ++slash) {
    if (slash != path.size() && path[slash] != '/') continue;
    std::string part = path.substr(0, slash);
    // EEXIST also covers a parent that another process made in the meantime.
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return Status::Error("cannot make " + part + ": " + std::strerror(errno));
    }
  }
  return Status::Ok();
}

Status ResolveStatePath(const std::string& stateDir, std::string* resolved) {
  if (stateDir.empty()) return Status::Error("the state folder is empty: pass --state DIR");
  Status status = CheckStatePath(LexicalAbsolute(stateDir));
  if (status.ok()) status = MakeDirs(stateDir);
  if (!status.ok()) return status;
  char buffer[PATH_MAX];
  // realpath needs the folder to exist, so it comes after MakeDirs.
  if (realpath(stateDir.c_str(), buffer) == nullptr) {
    return Status::Error("cannot resolve the state folder " + stateDir + ": " +
                         std::strerror(errno));
  }
  *resolved = buffer;
  // Catches what the first check can't see, such as /srv/link pointing to /usr/share. `resolved`
  // is already filled when this refuses, so callers must go by the status.
  return CheckStatePath(*resolved);
}
