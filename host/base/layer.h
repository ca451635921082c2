// The host's base layer: what every other layer builds on and that knows
// nothing of the host's own work. `Status`, the host's one error style; file
// descriptors that close themselves; temporary and anonymous files; small
// text files changed under a lock (`UpdateFile`); removing a folder tree; the
// strict reading of numbers from outside.
//
// Uses: the C++ and POSIX libraries only, and the platform's descriptor loops.
#pragma once
