// Entering and leaving the one view of a state: under the lock of the state's
// view book (view_members.h), a process joins the mount namespace of a live
// member, or makes a new one when no member is left, and enters itself in the
// book; the namespaces themselves are view_namespace.h's.
#include "sandbox.h"

#include "state_path.h"
#include "view_members.h"
#include "view_namespace.h"
#include "worker_fd.h"

#include <unistd.h>

#include <thread>

namespace {

std::string gStateDir;
bool gReadOnly = false;
// This process's entry in the view book; its lock marks the process (and its
// forks) as in the view.
UniqueFd gMembership;

ViewDeadline Deadline() { return std::chrono::steady_clock::now() + kViewWait; }

Status EnterReadOnlyView(const std::string& state) {
  Status status = MakeMountNamespace();
  if (status.ok()) status = MountReadOnlyOverlays(state);
  if (!status.ok()) return status;
  gStateDir = state;
  gReadOnly = true;
  return Status::Ok();
}

// A new view, made by this process, under the book's lock with no live member.
Status MakeView(const ViewBook& book, const std::string& state) {
  book.RemoveWorkDirs();
  Status status = MakeMountNamespace();
  for (const char* dir : {"/etc", "/usr"}) {
    if (status.ok()) status = MakeDirs(state + dir);
    if (status.ok()) status = MakeDirs(book.WorkDir() + dir);
  }
  if (status.ok()) status = MountOverlays(state, book.WorkDir());
  return status;
}

// Under the book's lock: joins a live member's view or makes a new one, and
// enters this process in the book. `held` names the members that hold the view
// but cannot be joined; the view is then neither joined nor made.
Status JoinOrMake(const ViewBook& book, const std::string& state, std::string* held) {
  std::vector<ViewMember> members = book.LiveMembers();
  Status status = Status::Ok();
  if (members.empty()) {
    status = MakeView(book, state);
  } else {
    held->clear();
    bool joined = false;
    for (const ViewMember& member : members) {
      std::string who = " process " + std::to_string(member.pid);
      if (member.owner != geteuid()) {
        *held += who + " of user " + std::to_string(member.owner) + ",";
        continue;
      }
      Joined result = Joined::kGone;
      status = JoinMountNamespace(member, state, &result);
      if (!status.ok()) return status;
      if (result == Joined::kYes) {
        joined = true;
        break;
      }
      *held += result == Joined::kGone ? " forks of the ended" + who + ","
                                       : " forks of" + who + ", which left the view,";
    }
    if (!joined) return Status::Unavailable("no process of the view can be joined:" + *held);
  }
  held->clear();
  if (status.ok()) status = book.AddSelf(&gMembership);
  return status;
}

}  // namespace

Status EnterSandbox(const std::string& stateDir) {
  if (stateDir == "/") return Status::Ok();
  std::string state;
  Status status = ResolveStatePath(stateDir, &state);
  if (!status.ok() || state == gStateDir) return status;
  status = LeaveSandbox();
  ViewBook book(state);
  if (status.ok()) status = book.Open();
  if (!status.ok()) return status;
  if (book.readOnly()) return EnterReadOnlyView(state);
  ViewDeadline deadline = Deadline();
  std::string held;
  for (;;) {
    status = book.Lock(deadline);
    if (status.ok()) {
      status = JoinOrMake(book, state, &held);
      book.Unlock();
    }
    // Members that cannot be joined are forks of an ended member, or processes
    // of another user: wait for them to end.
    if (!status.unavailable() || held.empty() || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!status.ok()) {
    return status.unavailable()
               ? Status::Unavailable("cannot have the view of the state " + state + " within " +
                                     std::to_string(kViewWait.count()) + " seconds: " +
                                     status.message())
               : status;
  }
  gStateDir = state;
  return Status::Ok();
}

Status LeaveSandbox() {
  if (gStateDir.empty()) return Status::Ok();
  std::string state = gStateDir;
  gStateDir.clear();
  if (gReadOnly) {
    gReadOnly = false;
    return ShowRealFolders();
  }
  // Under the book's lock, so that no process joins this one while it is on
  // its way out: it would find itself in a namespace whose overlays are about
  // to go. When the lock cannot be had, no process is joining either.
  ViewBook book(state);
  bool locked = book.Open().ok() && !book.readOnly() && book.Lock(Deadline()).ok();
  gMembership.Reset();  // forks of this process may still hold it
  Status status = ShowRealFolders();
  if (locked) {
    if (status.ok() && book.LiveMembers().empty()) book.RemoveWorkDirs();
    book.Unlock();
  }
  return status;
}

bool InSandbox() { return !gStateDir.empty(); }

bool SandboxReadOnly() { return gReadOnly; }

const std::string& SandboxStateDir() { return gStateDir; }
