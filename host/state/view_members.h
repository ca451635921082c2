// The book of a state's view, kept on the real file system beside the overlays
// (never inside them) so that every process of the state finds it:
//
//   STATE/.view/lock               locked (flock, exclusive) by a process while it
//                                  joins, makes or leaves the view
//   STATE/.view/members/PID-START  one empty file for each process in the view
//                                  (START its start time), locked by it for its
//                                  life; forks share the lock
//   STATE/.view/work-PID/          the overlays' work folders of the view made by PID
//
// A member's lock goes with its last holder, even one that is killed, so the
// members whose lock is held are exactly the processes that can still write
// through the view. A newcomer joins one of them; only when none is left is a
// new view made.
#pragma once

#include "base/status.h"
#include "unique_fd.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using ViewDeadline = std::chrono::steady_clock::time_point;

struct ViewMember {
  pid_t pid = 0;
  unsigned long long startTime = 0;  // tells the member from a later process of its pid
  uid_t owner = 0;                   // the user whose process it is
};

// When the process `pid` started (clock ticks since boot), or 0 when it is gone.
unsigned long long StartTimeOf(pid_t pid);

class ViewBook {
 public:
  // `state` is the resolved state folder.
  explicit ViewBook(const std::string& state);

  // Makes the book's folders and opens its lock file. On a read-only file
  // system this succeeds with readOnly() true: nothing can be written there,
  // so no view of the state can have a writer and none needs the book.
  Status Open();
  bool readOnly() const { return readOnly_; }

  // Takes the lock, trying until `deadline`; Unavailable when it passes.
  Status Lock(ViewDeadline deadline);
  void Unlock();

  // Under the lock: the members whose lock is held. The files of the others are
  // removed.
  std::vector<ViewMember> LiveMembers() const;
  // Under the lock: enters this process, whose lock `held` then keeps for the
  // life of the process and of its forks (it is closed on exec).
  Status AddSelf(UniqueFd* held) const;

  // The work folder for a view made by this process.
  std::string WorkDir() const;
  // Removes the work folders of every view made so far. Only under the lock
  // with no live member.
  void RemoveWorkDirs() const;

 private:
  std::string dir_;  // STATE/.view
  UniqueFd lock_;
  bool readOnly_ = false;
};
