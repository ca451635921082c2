// Builds the private view with a mount namespace and two overlays. The real /etc
// and /usr are the lower layers, so the module sees the machine's files, and
// everything it writes goes to the upper layers in the state folder.
#include "sandbox.h"

#include "remove_tree.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kViewDirs[] = {"etc", "usr"};
constexpr const char* kMendHint =
    "run as root, or on a kernel that allows unprivileged user namespaces and overlayfs";

std::string gStateDir;
bool gOwnUserNamespace = false;
// The process that made the current mount namespace. A forked child shares it
// with its parent, so it makes one of its own before changing any mount.
pid_t gNamespaceOwner = 0;

std::string Errno() { return std::strerror(errno); }

Status MakeDirs(const std::string& path) {
  for (size_t slash = 1; slash <= path.size(); ++slash) {
    if (slash != path.size() && path[slash] != '/') continue;
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return Status::Error("cannot make " + part + ": " + Errno());
    }
  }
  return Status::Ok();
}

bool IsInside(const std::string& path, const std::string& dir) {
  return path == dir || path.compare(0, dir.size() + 1, dir + "/") == 0;
}

Status WriteProcFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Status::Error(std::string("cannot open ") + path + ": " + Errno());
  ssize_t written = write(fd, text.data(), text.size());
  int savedErrno = errno;
  close(fd);
  if (written != static_cast<ssize_t>(text.size())) {
    errno = savedErrno;
    return Status::Error(std::string("cannot write ") + path + ": " + Errno());
  }
  return Status::Ok();
}

// A user that is not root gets a user namespace in which it keeps its own uid
// and gid, and with them the right to make mounts of its own.
Status EnterUserNamespace() {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return Status::Error("cannot make a user namespace (" + Errno() + "): " + kMendHint);
  }
  Status status = WriteProcFile("/proc/self/setgroups", "deny");
  if (status.ok()) status = WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " +
                                                                  std::to_string(uid) + " 1");
  if (status.ok()) status = WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " +
                                                                  std::to_string(gid) + " 1");
  if (!status.ok()) return Status::Error(status.message() + ": " + kMendHint);
  gOwnUserNamespace = true;
  return Status::Ok();
}

Status EnterMountNamespace() {
  if (geteuid() != 0 && !gOwnUserNamespace) return EnterUserNamespace();
  if (unshare(CLONE_NEWNS) != 0) {
    return Status::Error("cannot make a mount namespace (" + Errno() + "): " + kMendHint);
  }
  return Status::Ok();
}

// The first view gets a mount namespace of its own; a later one replaces the
// overlays inside that same namespace rather than making another, because
// unshare moves only the calling thread: threads started meanwhile (libvips
// keeps a pool) would go on seeing the old view.
Status OwnMountNamespace() {
  if (gNamespaceOwner == getpid()) return Status::Ok();
  Status status = EnterMountNamespace();
  if (!status.ok()) return status;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Status::Error("cannot make the mounts private (" + Errno() + "): " + kMendHint);
  }
  gNamespaceOwner = getpid();
  return Status::Ok();
}

Status UnmountViews() {
  for (const char* dir : kViewDirs) {
    std::string target = std::string("/") + dir;
    if (umount2(target.c_str(), MNT_DETACH) != 0) {
      return Status::Error("cannot unmount the overlay on " + target + ": " + Errno());
    }
  }
  return Status::Ok();
}

// Each process has work folders of its own: overlayfs empties a work folder
// when it mounts, which would break another process's overlay of the same
// state (CGI runs one process per request). The upper folders are shared; the
// index is off so that the kernel allows that.
std::string WorkDirOf(const std::string& state, pid_t pid) {
  return state + "/.overlay-work/" + std::to_string(pid);
}

// Removes the work folders of processes that have ended.
void RemoveStaleWorkDirs(const std::string& state) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(state + "/.overlay-work", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) RemoveTree(entry.path());
  }
}

Status MountOverlay(const std::string& state, const char* dir) {
  std::string target = std::string("/") + dir;
  std::string options = "lowerdir=" + target + ",upperdir=" + state + "/" + dir +
                        ",workdir=" + WorkDirOf(state, getpid()) + "/" + dir + ",index=off";
  if (mount("overlay", target.c_str(), "overlay", 0, options.c_str()) == 0) return Status::Ok();
  std::string why = Errno();
  // Some kernels mount an overlay in a user namespace only when told to keep
  // its bookkeeping in user.* attributes; try that form too.
  if (gOwnUserNamespace &&
      mount("overlay", target.c_str(), "overlay", 0, (options + ",userxattr").c_str()) == 0) {
    return Status::Ok();
  }
  return Status::Error("cannot mount an overlay on " + target + " (" + why + "): " + kMendHint);
}

// Refuses a state path that the overlay options cannot hold or that lies where
// it would hide itself.
Status CheckStatePath(const std::string& path) {
  if (path == "/") {
    return Status::Error("the state folder " + path + " is the root folder: pass exactly "
                         "--state / to run on the appliance itself, without a view");
  }
  if (path.find_first_of(",:\\") != std::string::npos) {
    return Status::Error("the state folder " + path +
                         " holds one of , : \\ which the overlay cannot take: choose another");
  }
  for (const char* dir : kViewDirs) {
    if (IsInside(path, std::string("/") + dir)) {
      return Status::Error("the state folder " + path + " is inside /" + dir +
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
    size_t end = std::min(joined.find('/', start), joined.size());
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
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

// The absolute, symlink-free state path, made when missing, or why it cannot
// serve as one. The path is checked before anything is made and again once
// symbolic links are resolved.
Status ResolveState(const std::string& stateDir, std::string* resolved) {
  if (stateDir.empty()) return Status::Error("the state folder is empty: pass --state DIR");
  Status status = CheckStatePath(LexicalAbsolute(stateDir));
  if (status.ok()) status = MakeDirs(stateDir);
  if (!status.ok()) return status;
  char buffer[PATH_MAX];
  if (realpath(stateDir.c_str(), buffer) == nullptr) {
    return Status::Error("cannot resolve the state folder " + stateDir + ": " + Errno());
  }
  *resolved = buffer;
  return CheckStatePath(*resolved);
}

}  // namespace

Status EnterSandbox(const std::string& stateDir) {
  if (stateDir == "/") return Status::Ok();
  std::string state;
  Status status = ResolveState(stateDir, &state);
  if (status.ok()) status = OwnMountNamespace();
  // Reveal the real /etc and /usr again so that they, not the last state, are
  // the lower layers.
  if (status.ok()) status = LeaveSandbox();
  for (const char* dir : kViewDirs) {
    if (status.ok()) status = MakeDirs(state + "/" + dir);
    if (status.ok()) status = MakeDirs(WorkDirOf(state, getpid()) + "/" + dir);
  }
  if (!status.ok()) return status;
  RemoveStaleWorkDirs(state);
  status = MountOverlay(state, "etc");
  if (!status.ok()) return status;
  status = MountOverlay(state, "usr");
  if (!status.ok()) {
    umount2("/etc", MNT_DETACH);
    return status;
  }
  gStateDir = state;
  return Status::Ok();
}

Status LeaveSandbox() {
  if (gStateDir.empty()) return Status::Ok();
  Status status = OwnMountNamespace();
  if (status.ok()) status = UnmountViews();
  if (!status.ok()) return status;
  std::string state = gStateDir;
  gStateDir.clear();
  return RemoveTree(WorkDirOf(state, getpid()));
}

bool InSandbox() { return !gStateDir.empty(); }

const std::string& SandboxStateDir() { return gStateDir; }
