// Reading and changing the book of a state's view (see view_members.h).
#include "state/view_members.h"

#include "base/file_update.h"
#include "base/number.h"
#include "base/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

constexpr const char* kWorkPrefix = "work-";

std::string Errno() { return std::strerror(errno); }

// The member that a file name of the book names: "PID-STARTTIME".
bool ParseMemberName(std::string_view name, ViewMember* member) {
  size_t dash = name.find('-');
  return dash != std::string_view::npos &&
         ReadNumber<pid_t>(name.substr(0, dash), 1, INT_MAX, &member->pid) &&
         ReadNumber(name.substr(dash + 1), 0ull, ULLONG_MAX, &member->startTime);
}

std::string MemberName(pid_t pid, unsigned long long startTime) {
  return std::to_string(pid) + "-" + std::to_string(startTime);
}

}  // namespace

unsigned long long StartTimeOf(pid_t pid) {
  // Read without iostreams: a process that ends meanwhile makes the read fail
  // (ESRCH), which a stream would throw for.
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &text).ok()) return 0;
  // The name in parentheses may hold spaces; the fields after it do not. The
  // start time is the 22nd field, the 20th after the name.
  size_t field = text.rfind(')');
  if (field == std::string::npos) return 0;
  for (int skipped = 0; skipped < 20 && field != std::string::npos; ++skipped) {
    field = text.find(' ', field + 1);
  }
  if (field == std::string::npos) return 0;
  size_t end = text.find(' ', field + 1);
  unsigned long long start = 0;
  ReadNumber(std::string_view(text).substr(field + 1, end - field - 1), 0ull, ULLONG_MAX, &start);
  return start;
}

ViewBook::ViewBook(const std::string& state) : dir_(state + "/.view") {}

Status ViewBook::Open() {
  for (const std::string& dir : {dir_, dir_ + "/members"}) {
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) continue;
    if (errno == EROFS) {
      readOnly_ = true;
      return Status::Ok();
    }
    return Status::Error("cannot make " + dir + ": " + Errno());
  }
  std::string path = dir_ + "/lock";
  lock_.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock_.valid()) return Status::Ok();
  if (errno == EROFS) {
    readOnly_ = true;
    return Status::Ok();
  }
  return Status::Error("cannot open " + path + ": " + Errno());
}

Status ViewBook::Lock(ViewDeadline deadline) {
  // Polled rather than waited for, so that the wait has an end. The lock is
  // held for a millisecond or so; the pauses start short and grow.
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) return Status::Ok();
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Status::Error("cannot lock " + dir_ + "/lock: " + Errno());
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return Status::Unavailable("another process holds the lock " + dir_ +
                                 "/lock of the state's view and does not let it go");
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

void ViewBook::Unlock() { flock(lock_.get(), LOCK_UN); }

std::vector<ViewMember> ViewBook::LiveMembers() const {
  std::vector<ViewMember> live;
  std::string members = dir_ + "/members";
  DIR* folder = opendir(members.c_str());
  if (folder == nullptr) return live;
  while (const dirent* entry = readdir(folder)) {
    ViewMember member;
    if (!ParseMemberName(entry->d_name, &member)) continue;
    UniqueFd fd(openat(dirfd(folder), entry->d_name, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0) continue;
    member.owner = info.st_uid;
    if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
      unlinkat(dirfd(folder), entry->d_name, 0);  // its process and forks are gone
    } else {
      live.push_back(member);
    }
  }
  closedir(folder);
  return live;
}

Status ViewBook::AddSelf(UniqueFd* held) const {
  // All that is known of a member is in its file's name, so that joining
  // writes no data: a full disk still lets processes in to read.
  std::string path = dir_ + "/members/" + MemberName(getpid(), StartTimeOf(getpid()));
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return Status::Error("cannot make " + path + ": " + Errno());
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return Status::Error("cannot lock " + path + ": " + Errno());
  }
  *held = std::move(fd);
  return Status::Ok();
}

std::string ViewBook::WorkDir() const {
  return dir_ + "/" + kWorkPrefix + std::to_string(getpid());
}

void ViewBook::RemoveWorkDirs() const {
  DIR* folder = opendir(dir_.c_str());
  if (folder == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(folder)) {
    if (strncmp(entry->d_name, kWorkPrefix, strlen(kWorkPrefix)) == 0) {
      found.push_back(dir_ + "/" + entry->d_name);
    }
  }
  closedir(folder);
  for (const std::string& dir : found) RemoveTree(dir);
}
