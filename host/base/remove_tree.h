// Removing a folder tree that overlayfs has used: its work folders are left with
// mode 0, which even their owner cannot list until the mode is changed.
#pragma once

#include "base/status.h"

#include <string>

// Removes `path` and everything below it, giving each folder back its owner's
// rights first. A missing path is no error. Symbolic links are removed, never
// followed.
Status RemoveTree(const std::string& path);
