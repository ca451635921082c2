// Temporary files that outlive no owner: each is locked by the process that
// made it for as long as it holds it, so that the files of a process that was
// killed before it could remove its own are known for what they are and
// removed by the next process that makes one in the same folder.
#pragma once

#include "base/status.h"
#include "unique_fd.h"

#include <string>

class TempFile {
 public:
  TempFile() = default;
  // Removes the file, when one was made.
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Makes a new empty file of mode 0600 in `dir`, named `prefix` and six random
  // characters, open for reading and writing and locked (flock) by this
  // object. First, when `sweep`, removes every file of `dir` named `prefix` and
  // six characters whose lock nobody holds: its maker is gone (a maker of many
  // files at once sweeps for the first only). Makers in one folder take turns
  // for this under a lock of the folder itself, so that no file is seen between
  // its making and its locking. On failure nothing is left behind, and errno
  // says why.
  Status Make(const std::string& dir, const std::string& prefix, bool sweep = true);

  // The file's path and descriptor; empty and -1 before Make succeeds. The
  // descriptor must stay open as long as the file is in use: its lock is what
  // keeps the file from the next maker's sweep.
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

 private:
  std::string path_;
  UniqueFd fd_;
};
