// The temporary files of one request's uploads, in the host's upload folder
// (kUploadDir), mode 0600. They are removed when the object goes, so a call
// leaves none behind whatever the module did with them, and they are
// TempFiles, so that a process killed meanwhile leaves them to the next
// upload's sweep.
#pragma once

#include "base/status.h"
#include "base/temp_file.h"
#include "call/call_request.h"

#include <string>
#include <vector>

// Why a request's body could not be stored: what was being done and the errno.
class StorageFailure {
 public:
  // Keeps the first failure: `what` ("cannot write PATH") and errno as it is now.
  void Record(const std::string& what);
  bool failed() const { return error_ != 0; }
  // The answer to the client: 507 when the disk or the quota is full, 500 for
  // any other failure, with "the request body could not be stored: " and the
  // cause.
  Status status() const;
  // For the log: what failed, on which path, and why.
  std::string logLine() const;

 private:
  int error_ = 0;
  std::string what_;
};

class UploadFiles {
 public:
  explicit UploadFiles(std::string dir) : dir_(std::move(dir)) {}
  UploadFiles(const UploadFiles&) = delete;
  UploadFiles& operator=(const UploadFiles&) = delete;

  // Starts a new file for the form field `field` (file name `fileName`); the
  // data that follows goes into it. Both return false when the file cannot be
  // made or written, with failure() saying why.
  bool Begin(const std::string& field, const std::string& fileName);
  bool Append(const char* data, size_t size);

  const std::vector<CallRequest::File>& files() const { return files_; }
  const std::string& dir() const { return dir_; }
  const StorageFailure& failure() const { return failure_; }

 private:
  std::string dir_;
  std::vector<CallRequest::File> files_;
  std::vector<TempFile> held_;  // files_'s files, each locked while it is held
  StorageFailure failure_;
};

// The upload folder, as the state's view shows it: on the file system of the
// histories (the state's STATE/usr, or /usr itself on the appliance), so that
// storing an upload in a history is a copy that the kernel makes within one
// file system (copy_file_range refuses to cross from outside an overlay).
extern const char* const kUploadDir;

// Makes kUploadDir (0700) and the folder above it where they are missing; run
// in the view. False, with errno set, when one cannot be made.
bool MakeUploadDir();
