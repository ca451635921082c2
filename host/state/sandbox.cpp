// Entering and leaving the one view of a state: under the lock of the state's
// view book (view_members.h), a process joins the mount namespace of a live
// member, or makes a new one when no member is left, and enters itself in the
// book; the namespaces themselves are view_namespace.h's.
#include "state/sandbox.h"

#include "state/state_path.h"
#include "state/view_members.h"
#include "state/view_namespace.h"
#include "unique_fd.h"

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

// Joins the view of the first of `members` that can be joined. When none can,
// Unavailable, and `held` names them.
Status JoinAMember(const std::vector<ViewMember>& members, const std::string& state,
                   std::string* held) {
  held->clear();
  for (const ViewMember& member : members) {
    std::string why;
    if (member.owner != geteuid()) {
      why = "process " + std::to_string(member.pid) + " is of user " + std::to_string(member.owner);
    } else {
      Joined joined = Joined::kGone;
      Status status = JoinMountNamespace(member, state, &joined);
      if (!status.ok() || joined == Joined::kYes) return status;
      why = "forks of process " + std::to_string(member.pid) +
            (joined == Joined::kGone ? ", which has ended," : ", which left the view,") +
            " are in it";
    }
    *held += (held->empty() ? "" : "; ") + why;
  }
  return Status::Unavailable("no process in the view can be joined: " + *held);
}

// Under the book's lock: joins a live member's view or makes a new one, and
// enters this process in the book. `held` names the members that hold the view
// but cannot be joined; the view is then neither joined nor made.
Status JoinOrMake(const ViewBook& book, const std::string& state, std::string* held) {
  std::vector<ViewMember> members = book.LiveMembers();
  Status status = members.empty() ? MakeView(book, state) : JoinAMember(members, state, held);
  if (!status.ok()) return status;
  held->clear();
  return book.AddSelf(&gMembership);
}

// JoinOrMake under the book's lock, again while members that cannot be joined
// hold the view (forks of an ended member, processes of another user, which
// may end soon), until kViewWait has passed.
Status JoinOrMakeInTime(ViewBook* book, const std::string& state) {
  ViewDeadline deadline = Deadline();
  std::string held;
  for (;;) {
    Status status = book->Lock(deadline);
    if (status.ok()) {
      status = JoinOrMake(*book, state, &held);
      book->Unlock();
    }
    if (!status.unavailable() || held.empty() || std::chrono::steady_clock::now() >= deadline) {
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
  status = JoinOrMakeInTime(&book, state);
  if (status.unavailable()) {
    return Status::Unavailable("cannot have the view of the state " + state + " within " +
                               std::to_string(kViewWait.count()) + " seconds: " + status.message());
  }
  if (status.ok()) gStateDir = state;
  return status;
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
