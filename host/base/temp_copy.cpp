// Makes the copy in a TempFile, whose name is unguessable and whose mode is 0600.
#include "base/temp_copy.h"

#include "fd_io.h"
#include "unique_fd.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>

Status TempCopy::Make(const std::string& dir, const std::string& source) {
  UniqueFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from.valid()) return Status::Error("cannot read " + source + ": " + std::strerror(errno));
  TempFile copy;
  Status made = copy.Make(dir, "upload-");
  if (!made.ok()) return made;
  if (!CopyToEnd(from.get(), copy.fd())) {
    return Status::Error("cannot copy " + source + " to a temporary file: " + std::strerror(errno));
  }
  file_ = std::move(copy);
  return Status::Ok();
}
