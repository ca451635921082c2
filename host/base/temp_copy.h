// A private temporary copy of a file, removed when the copy goes: how a file to
// upload reaches the module as a path of the host's own.
#pragma once

#include "base/status.h"

#include <string>

class TempCopy {
 public:
  TempCopy() = default;
  ~TempCopy();
  TempCopy(TempCopy&& other) noexcept;
  TempCopy& operator=(TempCopy&& other) noexcept;
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;

  // Copies `source` into a new file of mode 0600 with a unique name in `dir`.
  // On failure nothing is left behind.
  Status Make(const std::string& dir, const std::string& source);
  // The copy's path; empty before Make succeeds.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
