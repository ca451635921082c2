// Where harnesses keep their files: a scratch folder made once per process
// under $TMPDIR (or /tmp) and removed at exit. A run that crashes leaves its
// folder behind; scripts/fuzz points $TMPDIR into the build tree for that.
#pragma once

#include <cstddef>
#include <string>

// A new folder named `prefix` and six random characters. Aborts when it
// cannot be made.
std::string MakeFuzzScratch(const std::string& prefix);

// The whole file at `path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// How many entries `dir` holds, those whose names start with "." aside; 0
// when it cannot be read.
size_t FilesIn(const std::string& dir);

// MakeFuzzScratch, then the host's private view of /etc and /usr entered on a
// new state in that folder, so that the harness may write the appliance's
// paths. Must be called while the process has one thread: from
// LLVMFuzzerInitialize. Returns the scratch folder.
std::string EnterFuzzSandbox(const std::string& prefix);
