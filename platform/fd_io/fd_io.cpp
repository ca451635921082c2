// The descriptor loops. Each retries what may be retried (EINTR, and EAGAIN on
// a non-blocking destination once poll says it has room) and stops at the
// first real failure with errno as it was.
#include "fd_io.h"

#include <poll.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// True when the failed call on `fd` may be tried again.
bool Retryable(int fd) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd room{fd, POLLOUT, 0};
  while (poll(&room, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Copies the range with pread, for the pairs that sendfile refuses.
bool CopyRange(int from, off_t offset, off_t end, int to) {
  char buffer[kBufferSize];
  while (offset < end) {
    size_t want = static_cast<size_t>(std::min<off_t>(end - offset, sizeof buffer));
    ssize_t got = pread(from, buffer, want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = EIO;
    if (got <= 0) return false;
    if (!WriteAll(to, buffer, static_cast<size_t>(got))) return false;
    offset += got;
  }
  return true;
}

// Reads `fd` from its offset to its end, handing each piece read to `use`;
// false when a read fails or `use` does.
template <typename Use>
bool ForEachPiece(int fd, Use use) {
  char buffer[kBufferSize];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!use(buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t wrote = write(fd, next, size);
    if (wrote < 0 && Retryable(fd)) continue;
    if (wrote < 0) return false;
    if (wrote == 0) {
      errno = EIO;
      return false;
    }
    next += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

bool ReadToEnd(int fd, std::string* data) {
  return ForEachPiece(fd, [data](const char* piece, size_t size) {
    data->append(piece, size);
    return true;
  });
}

bool CopyToEnd(int from, int to) {
  return ForEachPiece(from, [to](const char* piece, size_t size) {
    return WriteAll(to, piece, size);
  });
}

bool SendRange(int from, off_t offset, off_t length, int to) {
  const off_t end = offset + length;
  while (offset < end) {
    ssize_t sent = sendfile(to, from, &offset, static_cast<size_t>(end - offset));
    if (sent > 0) continue;
    if (sent == 0) {
      errno = EIO;
      return false;
    }
    // Some destinations (a terminal on older kernels) take no sendfile.
    if (errno == EINVAL || errno == ENOSYS) return CopyRange(from, offset, end, to);
    if (!Retryable(to)) return false;
  }
  return true;
}
