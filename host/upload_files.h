// The temporary files of one request's uploads, in the host's upload folder
// (STATE/tmp/uploads), mode 0600. They are removed when the object goes, so a
// call leaves none behind whatever the module did with them.
#pragma once

#include "call_runner.h"
#include "worker_fd.h"

#include <string>
#include <vector>

class UploadFiles {
 public:
  explicit UploadFiles(std::string dir) : dir_(std::move(dir)) {}
  ~UploadFiles();
  UploadFiles(const UploadFiles&) = delete;
  UploadFiles& operator=(const UploadFiles&) = delete;

  // Starts a new file for the form field `field` (file name `fileName`); the
  // data that follows goes into it.
  bool Begin(const std::string& field, const std::string& fileName);
  bool Append(const char* data, size_t size);

  const std::vector<CallRequest::File>& files() const { return files_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::vector<CallRequest::File> files_;
  UniqueFd current_;
};

// The upload folder of a state.
std::string UploadDirOf(const std::string& stateDir);
