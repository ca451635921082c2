// Sends one file as the whole answer on standard output: the CGI header lines,
// then the bytes, copied by the kernel with sendfile where the descriptors allow.
// The host may hand us a non-blocking socket or pipe: the loops wait for room
// instead of taking a full buffer for a failure. With a host's sink installed,
// the opened file goes to the sink instead.
#include "webapi.h"

#include "download_sink.h"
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

  DownloadFile download;
  download.fd = file.get();
  download.length = static_cast<long long>(st.st_size);
  download.headers = {
      {"Content-Type", mimeType_.empty() ? MimeTypeFromFileName(path) : mimeType_},
      {"Content-Length", std::to_string(download.length)},
      {"X-Content-Type-Options", "nosniff"},
  };
  // Whatever the module printed through stdio must come out before our own
  // bytes, and be in the output before a host's sink looks at it.
  if (fflush(stdout) != 0) return -1;
  if (const DownloadSink* sink = CurrentDownloadSink()) {
    if (!(*sink)(download)) return -1;
    file.Release();
    return 0;
  }
  std::string header;
  for (const auto& line : download.headers) header += line.first + ": " + line.second + "\r\n";
  header += "\r\n";
  if (!WriteAll(STDOUT_FILENO, header.data(), header.size())) return -1;
  return SendRange(file.get(), 0, st.st_size, STDOUT_FILENO) ? 0 : -1;
}

}  // namespace VEXO
