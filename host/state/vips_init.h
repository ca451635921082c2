// libvips for the host's own images (the state's defaults, the test fixture's
// pictures), started once per process.
#pragma once

#include "base/status.h"

// Starts libvips the first time it is called; later calls give the same result.
Status InitVips();
