// A private temporary copy of a file, removed when the copy goes: how a file to
// upload reaches the module as a path of the host's own.
#pragma once

#include "base/status.h"
#include "base/temp_file.h"

#include <string>

class TempCopy {
 public:
  // Copies `source` into a new TempFile of `dir` (mode 0600, a unique name,
  // swept away by a later maker should this process be killed). On failure
  // nothing is left behind.
  Status Make(const std::string& dir, const std::string& source);
  // The copy's path; empty before Make succeeds.
  const std::string& path() const { return file_.path(); }

 private:
  TempFile file_;
};
