// The SHA-256 of an image's bytes, taken while they are read or copied, so that
// a file is read once and what is hashed is what was copied.
#pragma once

#include "base/status.h"
#include "theme/look.h"

#include <sodium.h>

#include <cstddef>
#include <string>

class Sha256 {
 public:
  Sha256();
  void Add(const void* data, size_t size);
  // The digest of everything added, as 64 lower-case hexadecimal digits. Ends
  // the hashing: add nothing after it.
  std::string Hex();

 private:
  crypto_hash_sha256_state state_;
};

// Reads the regular file `from` to its end and gives its SHA-256 and size in
// `image` (its path untouched); every byte read is written to `toFd` too unless
// it is -1. Refuses anything but a regular file (a link is not followed), and a
// file of more than `limit` bytes; an error names the file.
Status CopyHashed(const std::string& from, int toFd, long long limit, LookImage* image);
