// What the theme tests share: hashes and trees of files to compare states by,
// and tar archives written entry by entry, hostile ones included.
#pragma once

#include <json/json.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// The SHA-256 of `bytes`, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::string& bytes);

// Every folder, file and link under `root`, by its path below `root`: "dir",
// "link -> TARGET", or the file's size and SHA-256. Two equal trees hold the
// same bytes under the same names.
std::map<std::string, std::string> TreeOf(const std::string& root);

// A login get's data without the two sequence numbers, which every
// installation advances.
Json::Value WithoutSequenceNumbers(const Json::Value& data);

// One entry of a tar archive made by a test.
struct TarEntry {
  TarEntry(std::string name, std::string data, mode_t type = 0100000, std::string linkTarget = "",
           std::string hardLinkTarget = "")
      : name(std::move(name)), data(std::move(data)), type(type),
        linkTarget(std::move(linkTarget)), hardLinkTarget(std::move(hardLinkTarget)) {}

  std::string name;
  std::string data;
  mode_t type;                 // AE_IFREG (0100000); AE_IFLNK, AE_IFCHR, ... for the others
  std::string linkTarget;      // of a symbolic link
  std::string hardLinkTarget;  // makes the entry a hard link to that name
};

// The tar archive (POSIX pax) of `entries`, in their order.
std::string TarBytes(const std::vector<TarEntry>& entries);

// A ustar header of a regular file `name` that declares `size` bytes, with its
// checksum: for an archive whose data is a hole in a sparse file.
std::string UstarHeader(const std::string& name, long long size);
