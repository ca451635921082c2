// The look of the login page as it is installed now.
#pragma once

#include "base/status.h"
#include "theme/look.h"

// Reads into `look` the login page's keys that /etc/vexoinfo.conf holds, and
// the installed copies of the logo, the background and the high-resolution
// background that exist as regular files, named by the extension keys as the
// module names them (the high-resolution one only beside a background). The
// state's view must be entered (or the state be "/"). The images' paths are
// the installed copies; their SHA-256 and size are left for whoever copies
// them (the copy is what is hashed). An error when the settings file cannot
// be read.
Status ReadInstalledLook(Look* look);
