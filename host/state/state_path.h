// The path of a state folder, checked before a view of it is made: the overlay
// options cannot hold every character, and a state inside /etc or /usr would be
// hidden by its own view.
#pragma once

#include "base/status.h"

#include <string>

// The absolute, symlink-free path of `stateDir` in `resolved`; the folder is made
// when missing. Refuses an empty path, the root folder (the appliance itself is
// the exact state "/", which has no view), a path holding ",", ":" or "\" and one
// inside /etc or /usr. The path is checked before anything is made and again
// once symbolic links are resolved.
Status ResolveStatePath(const std::string& stateDir, std::string* resolved);

// Makes `path` and its missing parents, mode 0755; success when it exists.
Status MakeDirs(const std::string& path);
