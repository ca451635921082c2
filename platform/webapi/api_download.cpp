// Sends one file as the whole answer on standard output: the CGI header lines,
// then the bytes, copied by the kernel with sendfile where the descriptors allow.
// With a host's sink installed, the opened file goes to the sink instead.
#include "webapi.h"

#include "download_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace VEXO {

namespace {

constexpr int kOut = STDOUT_FILENO;
constexpr size_t kChunk = 1 << 20;

// Closes the descriptor whichever way Output leaves.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor up to another owner.
  void Release() { fd_ = -1; }

 private:
  int fd_;
};

// The host may hand us a non-blocking socket or pipe; wait for room instead of
// treating a full buffer as a failure.
bool RetryableError() {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd pfd{kOut, POLLOUT, 0};
  return poll(&pfd, 1, -1) >= 0 || errno == EINTR;
}

bool WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(kOut, data, size);
    if (n < 0) {
      if (RetryableError()) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The read/write copy for descriptor pairs that sendfile refuses.
bool CopyFrom(int fd, off_t offset, off_t end) {
  char buffer[64 * 1024];
  while (offset < end) {
    size_t want = static_cast<size_t>(end - offset) < sizeof buffer
                      ? static_cast<size_t>(end - offset)
                      : sizeof buffer;
    ssize_t n = pread(fd, buffer, want, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file shrank under us
    if (!WriteAll(buffer, static_cast<size_t>(n))) return false;
    offset += n;
  }
  return true;
}

bool SendBody(int fd, off_t size) {
  off_t offset = 0;
  while (offset < size) {
    size_t want = static_cast<size_t>(size - offset) < kChunk ? static_cast<size_t>(size - offset)
                                                               : kChunk;
    ssize_t n = sendfile(kOut, fd, &offset, want);
    if (n > 0) continue;
    if (n == 0) return false;  // the file shrank under us
    if (errno == EINVAL || errno == ENOSYS) return CopyFrom(fd, offset, size);
    if (!RetryableError()) return false;
  }
  return true;
}

}  // namespace

int APIDownload::Output(const std::string& path) {
  // O_NONBLOCK only so that a FIFO at `path` cannot hang the call in open();
  // regular files ignore it, and anything else is refused below.
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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
  if (!WriteAll(header.data(), header.size())) return -1;
  return SendBody(file.get(), st.st_size) ? 0 : -1;
}

}  // namespace VEXO
