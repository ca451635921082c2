// Files without a name, for what a process needs only while it runs: a call's
// output, a body on its way in.
#pragma once

#include "base/status.h"
#include "unique_fd.h"

#include <string>

// Opens a new, nameless file for reading and writing in `dir` into `file`: it
// has no name to clean up and vanishes when closed. Where the file system of
// `dir` makes no nameless files, a file with a unique name is made and its name
// removed at once; on a read-only file system the file is in memory instead.
Status OpenAnonymousFile(const std::string& dir, UniqueFd* file);
