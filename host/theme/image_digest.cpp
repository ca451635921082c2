// Hashing with libsodium's SHA-256, on the bytes as they are read.
#include "theme/image_digest.h"

#include "fd_io.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Turns bytes into a hexadecimal SHA-256 piece by piece, and reads a file through that hash with
// an optional copy. The hash state is set up once at construction, fed by Add and finished by Hex,
// so one object serves for one digest.
Sha256::Sha256() { crypto_hash_sha256_init(&state_); }

void Sha256::Add(const void* data, size_t size) {
  crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
}

std::string Sha256::Hex() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state_, digest);
  // Two digits for each of the 32 digest bytes and the terminating null that sodium_bin2hex
  // writes: 65 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

Status CopyHashed(const std::string& from, int toFd, long long limit, LookImage* image) {
  UniqueFd fd(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0) {
    return Status::Error("cannot read " + from + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return Status::Error(from + " is not a regular file");
  Sha256 sha;
  long long size = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Error("cannot read " + from + ": " + std::strerror(errno));
    if (got == 0) break;
    size += got;
    // Tested before the piece is hashed or written, so `toFd` never receives more than `limit`
    // bytes; a file of exactly `limit` bytes passes.
    if (size > limit) {
      return Status::Error(from + " is larger than " + std::to_string(limit) + " bytes");
    }
    sha.Add(buffer.data(), static_cast<size_t>(got));
    if (toFd >= 0 && !WriteAll(toFd, buffer.data(), static_cast<size_t>(got))) {
      return Status::Error("cannot copy " + from + ": " + std::strerror(errno));
    }
  }
  // Reached only at the end of the file: on an error `image` keeps what it held.
  image->sha256 = sha.Hex();
  image->size = size;
  return Status::Ok();
}
