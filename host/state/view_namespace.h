// The mount namespaces behind the views of states: making one with a state's
// overlays on /etc and /usr, joining a member's, and going back to the real
// folders. A user that is not root gets a user namespace too, in which it keeps
// its own uid and gid and may mount. Each call changes the namespaces of the
// calling thread only; joining needs a process that has no other thread.
#pragma once

#include "base/status.h"
#include "state/view_members.h"

#include <string>

// Gives the calling thread a new mount namespace of its own, a copy of its
// current one with every mount private, so that nothing mounted in it reaches
// any other namespace.
Status MakeMountNamespace();

// Mounts on /etc and /usr overlays whose lower layers are the folders there and
// whose upper layers are STATE/etc and STATE/usr, with their work folders in
// `workDir`, which must exist.
Status MountOverlays(const std::string& state, const std::string& workDir);

// The same without upper layers: STATE/etc over /etc and STATE/usr over /usr,
// read-only.
Status MountReadOnlyOverlays(const std::string& state);

// Whether JoinMountNamespace moved this process.
enum class Joined {
  kYes,
  kGone,       // that process has ended (or is a later one of its pid): nothing changed
  kElsewhere,  // that process is not in the view of the state (it left, and its forks
               // hold its entry): nothing changed
};

// Moves this process into the mount namespace (and user namespace) of
// `member`, once it is sure that /etc there is the overlay of `state`. Keeps
// the working folder.
Status JoinMountNamespace(const ViewMember& member, const std::string& state, Joined* joined);

// Gives the calling thread a copy of its mount namespace in which the
// overlays on /etc and /usr are unmounted: the real folders again.
Status ShowRealFolders();
