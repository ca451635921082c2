// Namespaces and mounts of the views (see view_namespace.h). The real /etc and
// /usr are the lower layers, so the module sees the machine's files, and
// everything it writes goes to the upper layers in the state folder.
#include "state/view_namespace.h"

#include "base/file_update.h"
#include "fd_io.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr const char* kViewDirs[] = {"etc", "usr"};
constexpr const char* kMendHint =
    "run as root, or on a kernel that allows unprivileged user namespaces and overlayfs";

// Whether this process has moved into a user namespace of its own making or
// joined one: it then has every right in it and must not, cannot, make another.
bool gInUserNamespace = false;

std::string Errno() { return std::strerror(errno); }

Status WriteProcFile(const char* path, const std::string& text) {
  UniqueFd fd(open(path, O_WRONLY | O_CLOEXEC));
  if (!fd.valid()) return Status::Error(std::string("cannot open ") + path + ": " + Errno());
  // The kernel takes these files in one write, or refuses them whole.
  if (!WriteAll(fd.get(), text.data(), text.size())) {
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
  gInUserNamespace = true;
  return Status::Ok();
}

// Mounts `options` on /`dir`; some kernels mount an overlay in a user namespace
// only when told to keep its bookkeeping in user.* attributes, so that form is
// tried too.
Status MountOverlay(const char* dir, const std::string& options, unsigned long flags) {
  std::string target = std::string("/") + dir;
  if (mount("overlay", target.c_str(), "overlay", flags, options.c_str()) == 0) return Status::Ok();
  std::string why = Errno();
  if (gInUserNamespace &&
      mount("overlay", target.c_str(), "overlay", flags, (options + ",userxattr").c_str()) == 0) {
    return Status::Ok();
  }
  return Status::Error("cannot mount an overlay on " + target + " (" + why + "): " + kMendHint);
}

// Mounts both folders, or neither.
Status MountBoth(const std::string (&options)[2], unsigned long flags) {
  Status status = MountOverlay(kViewDirs[0], options[0], flags);
  if (!status.ok()) return status;
  status = MountOverlay(kViewDirs[1], options[1], flags);
  if (!status.ok()) umount2("/etc", MNT_DETACH);
  return status;
}

// Whether `pid` is in this process's namespace of `kind` ("mnt", "user").
bool SameNamespace(pid_t pid, const char* kind) {
  struct stat mine {}, theirs {};
  std::string path = std::string("/ns/") + kind;
  return stat(("/proc/self" + path).c_str(), &mine) == 0 &&
         stat(("/proc/" + std::to_string(pid) + path).c_str(), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// `text` as /proc/PID/mountinfo writes it: space, tab, newline, backslash,
// "=" and "," as a backslash and three octal digits.
std::string MountInfoEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (std::strchr(" \t\n\\=,", c) == nullptr) {
      escaped += c;
      continue;
    }
    char code[5];
    std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
    escaped += code;
  }
  return escaped;
}

// Whether the last mount on /etc in the mount namespace of `pid` is an overlay
// whose upper layer is STATE/etc: the view of `state`.
bool InViewOf(pid_t pid, const std::string& state) {
  // Read without iostreams: a process that ends meanwhile makes the read fail
  // (ESRCH), which a stream would throw for.
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/mountinfo", &text).ok()) return false;
  std::istringstream in(text);
  std::string upper = "upperdir=" + MountInfoEscaped(state + "/etc");
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS"
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    if (mountPoint != "/etc") continue;
    size_t tail = line.find(" - ");
    std::istringstream rest(tail == std::string::npos ? "" : line.substr(tail + 3));
    std::string type, source, options;
    rest >> type >> source >> options;
    found = type == "overlay" && ("," + options + ",").find("," + upper + ",") != std::string::npos;
  }
  return found;
}

}  // namespace

Status MakeMountNamespace() {
  if (geteuid() != 0 && !gInUserNamespace) {
    Status status = EnterUserNamespace();
    if (!status.ok()) return status;
  } else if (unshare(CLONE_NEWNS) != 0) {
    return Status::Error("cannot make a mount namespace (" + Errno() + "): " + kMendHint);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Status::Error("cannot make the mounts private (" + Errno() + "): " + kMendHint);
  }
  return Status::Ok();
}

Status MountOverlays(const std::string& state, const std::string& workDir) {
  // The index is off: each view has a work folder of its own, and the mount of
  // a view that is ending may still hold the upper folders for a moment.
  std::string options[2];
  for (int i = 0; i < 2; ++i) {
    std::string dir = kViewDirs[i];
    options[i] = "lowerdir=/" + dir + ",upperdir=" + state + "/" + dir + ",workdir=" + workDir +
                 "/" + dir + ",index=off";
  }
  return MountBoth(options, 0);
}

Status MountReadOnlyOverlays(const std::string& state) {
  std::string options[2];
  for (int i = 0; i < 2; ++i) {
    std::string dir = kViewDirs[i];
    options[i] = "lowerdir=" + state + "/" + dir + ":/" + dir;
  }
  return MountBoth(options, MS_RDONLY);
}

Status JoinMountNamespace(const ViewMember& member, const std::string& state, Joined* joined) {
  *joined = Joined::kGone;
  UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, member.pid, 0)));
  if (!pidfd.valid()) {
    if (errno == ESRCH) return Status::Ok();
    return Status::Error("cannot open process " + std::to_string(member.pid) + ": " + Errno());
  }
  int flags = (SameNamespace(member.pid, "user") ? 0 : CLONE_NEWUSER) |
              (SameNamespace(member.pid, "mnt") ? 0 : CLONE_NEWNS);
  bool inView = InViewOf(member.pid, state);
  // Checked once the pidfd is open: if the start time is the member's now, the
  // pidfd and what was just read are the member's too.
  if (StartTimeOf(member.pid) != member.startTime) return Status::Ok();
  if (!inView) {
    *joined = Joined::kElsewhere;
    return Status::Ok();
  }
  char cwd[PATH_MAX];
  bool hasCwd = getcwd(cwd, sizeof cwd) != nullptr;
  // Nothing to do for a child of the member that is in its namespace already.
  if (flags != 0 && setns(pidfd.get(), flags) != 0) {
    if (errno == ESRCH) return Status::Ok();
    const char* hint = errno == EINVAL ? ": a process joins a view before it starts threads" : "";
    return Status::Error("cannot join the view of process " + std::to_string(member.pid) + " (" +
                         Errno() + ")" + hint);
  }
  *joined = Joined::kYes;
  if (flags & CLONE_NEWUSER) gInUserNamespace = true;
  // Joining a mount namespace moves the working folder to its root.
  if (hasCwd && chdir(cwd) != 0) {
    return Status::Error(std::string("cannot go back to the folder ") + cwd + " in the view: " +
                         Errno());
  }
  return Status::Ok();
}

Status ShowRealFolders() {
  if (unshare(CLONE_NEWNS) != 0) {
    return Status::Error("cannot leave the view (" + Errno() + ")");
  }
  for (const char* dir : kViewDirs) {
    std::string target = std::string("/") + dir;
    if (umount2(target.c_str(), MNT_DETACH) != 0) {
      return Status::Error("cannot unmount the overlay on " + target + ": " + Errno());
    }
  }
  return Status::Ok();
}
