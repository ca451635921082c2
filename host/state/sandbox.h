// The host's private view of the file system: the module writes /etc and /usr as
// on the appliance, and the writes land in a state directory.
#pragma once

#include "base/status.h"

#include <chrono>
#include <string>

// How long EnterSandbox waits for a state's view.
constexpr std::chrono::seconds kViewWait{5};

// Enters the view of the state `stateDir`: /etc and /usr become overlays whose
// upper layers are STATE/etc and STATE/usr (made when missing). One state has
// one view: all the processes that use a state at the same time are in the same
// mount namespace with the same two overlays, so that locks exclude and renames
// land between them as on the appliance. The first process makes the view, the
// others join it, and it ends with the last; nothing runs in the background.
// The processes must be of one user.
//
// A state on a read-only file system gets a read-only view of its own instead,
// which no process can write through. The state "/" means the appliance
// itself: no view, nothing mounted. Refuses the paths that ResolveStatePath
// refuses. Returns Unavailable when the view cannot be had within kViewWait
// (another process holds it up). Joining a view needs a process with a single
// thread. When this process is in the view of another state, it leaves that
// first. Never falls back to the real paths: when the view cannot be had the
// error says why.
Status EnterSandbox(const std::string& stateDir);

// Leaves the view: the calling thread sees the real /etc and /usr again (still
// read-only for a user that is not root). When no other process is left in the
// view, its work folders are removed from the state. Does nothing outside a view.
Status LeaveSandbox();

// True when this process is in a view.
bool InSandbox();

// True in the read-only view of a state on a read-only file system.
bool SandboxReadOnly();

// The absolute state folder of the current view; empty outside one.
const std::string& SandboxStateDir();
