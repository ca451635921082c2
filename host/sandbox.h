// The host's private view of the file system: the module writes /etc and /usr as
// on the appliance, and the writes land in a state directory.
#pragma once

#include "status.h"

#include <string>

// Enters a new mount namespace (and a user namespace when not root) in which /etc
// and /usr are overlays whose upper layers are STATE/etc and STATE/usr; makes
// STATE, STATE/etc, STATE/usr and this process's work folders for the overlays
// (STATE/.overlay-work/PID) when missing, and removes those of processes that
// have ended. Several processes may be in views of one state at once. The
// state "/" means the appliance itself: no private view, nothing mounted.
// Refuses a state inside /etc or /usr and a path holding ",", ":" or "\" (they
// would change the overlay's options). Must be called while the process has a
// single thread. May be called again with another state: the new view then
// replaces the old one. Never falls back to the real paths: when the view
// cannot be made the error says why.
Status EnterSandbox(const std::string& stateDir);

// Unmounts the overlays of the current view, so that /etc and /usr are the real
// ones again for this process (still read-only for a user that is not root),
// and removes this process's work folders, so that the state folder can be
// deleted. Does nothing outside a view.
Status LeaveSandbox();

// True when EnterSandbox has made a private view in this process.
bool InSandbox();

// The absolute state folder of the current view; empty outside one.
const std::string& SandboxStateDir();
