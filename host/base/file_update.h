// Small text files that several processes change: read whole, changed under an
// exclusive lock, and replaced in one rename so that readers never see half a file.
#pragma once

#include "base/status.h"

#include <sys/types.h>

#include <functional>
#include <string>

// Writes `data` to a temporary file beside `path`, fsyncs it, gives it `mode`
// and renames it over `path`, so that a reader sees the old file or the new
// one, never a part. On failure `path` is left as it was. Takes no lock: a
// caller among several writers holds one of its own.
Status ReplaceFile(const std::string& path, mode_t mode, const std::string& data);

// The contents of `path` in `data`; a missing file reads as empty.
Status ReadWholeFile(const std::string& path, std::string* data);

// Holds an exclusive lock on `path`.lock while it reads `path` (empty when
// missing), lets `change` edit the text, and, when `change` succeeds, writes the
// result to a temporary file beside `path`, fsyncs it, gives it `mode` and renames
// it over `path`. When `change` or a write fails, `path` is left as it was and the
// error is returned. The folder of `path` must exist.
Status UpdateFile(const std::string& path, mode_t mode,
                  const std::function<Status(std::string* text)>& change);
