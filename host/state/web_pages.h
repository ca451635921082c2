// The web pages of a state: the host's web folder, copied into the state's
// web root.
#pragma once

#include "base/status.h"

#include <cstddef>
#include <string>

// Copies each file of `webDir` (and its folders) that is new or changed (other
// size or modification time) into `webRoot` under the same relative path,
// through a temporary file renamed into place, so that a page being served is
// never seen half written; the copy gets the page's modification time. Files
// of `webRoot` that are not in `webDir` (the login image links the module puts
// there) are left alone. `copied` counts the files copied.
Status CopyWebPages(const std::string& webDir, const std::string& webRoot, size_t* copied);
