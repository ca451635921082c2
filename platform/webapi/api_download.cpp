// Sends one file as the whole answer on standard output: the CGI header lines,
// then the bytes, copied by the kernel with sendfile where the descriptors allow.
// The host may hand us a non-blocking socket or pipe: the loops wait for room
// instead of taking a full buffer for a failure.
#include "webapi.h"

#include "fd_io.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace VEXO {

int APIDownload::Output(const std::string& path) {
  // O_NONBLOCK only so that a FIFO at `path` cannot hang the call in open();
  // regular files ignore it, and anything else is refused below.
  UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return -1;
  struct stat st;
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;

  std::string type = mimeType_.empty() ? MimeTypeFromFileName(path) : mimeType_;
  std::string header = "Content-Type: " + type + "\r\nContent-Length: " +
                       std::to_string(static_cast<long long>(st.st_size)) +
                       "\r\nX-Content-Type-Options: nosniff\r\n\r\n";
  // Whatever the module printed through stdio must come out before our own bytes.
  if (fflush(stdout) != 0) return -1;
  if (!WriteAll(STDOUT_FILENO, header.data(), header.size())) return -1;
  return SendRange(file.get(), 0, st.st_size, STDOUT_FILENO) ? 0 : -1;
}

}  // namespace VEXO
