// The host's private view of the file system: the module writes /etc and /usr as
// on the appliance, and the writes land in a state directory.
#pragma once

#include "status.h"

#include <string>

// Enters a new mount namespace (and a user namespace when not root) in which /etc
// and /usr are overlays whose upper layers are STATE/etc and STATE/usr. The
// state "/" means the appliance itself: no private view, nothing mounted.
// Must be called while the process has a single thread. May be called again
// with another state: the new view then replaces the old one. Never falls back
// to the real paths: when the view cannot be made the error says why.
Status EnterSandbox(const std::string& stateDir);

// True when EnterSandbox has made a private view in this process.
bool InSandbox();
