// The theme tests' helpers, on libarchive and libsodium as the host uses them,
// and a ustar header written by hand where libarchive would write the data.
#include "theme_test_support.h"

#include "read_file.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two digits a byte and the closing NUL that sodium_bin2hex writes: 32 * 2 + 1 = 65.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::map<std::string, std::string> TreeOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  // A root that does not exist gives the same empty tree as an empty folder.
  if (!fs::exists(root, error)) return tree;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
       it.increment(error)) {
    const std::string path = fs::relative(it->path(), root).string();
    // Asked before is_directory, which follows links: a link to a folder would otherwise be noted
    // as "dir".
    if (it->is_symlink()) {
      tree[path] = "link -> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[path] = "dir";
    } else {
      std::string bytes = ReadFile(it->path().string());
      tree[path] = std::to_string(bytes.size()) + " bytes " + Sha256Hex(bytes);
    }
  }
  return tree;
}

Json::Value WithoutSequenceNumbers(const Json::Value& data) {
  Json::Value copy = data;
  // removeMember passes over a name that is not there, so data without these numbers comes back
  // unchanged.
  copy.removeMember("logo_seq");
  copy.removeMember("background_seq");
  return copy;
}

namespace {

// The write callback of libarchive: `out` is the string TarBytes gave to archive_write_open, and
// returning the full size says that everything was taken.
la_ssize_t AppendToString(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string TarBytes(const std::vector<TarEntry>& entries) {
  std::string bytes;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_open(a, &bytes, nullptr, AppendToString, nullptr);
  for (const TarEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, 0644);
    if (!item.linkTarget.empty()) archive_entry_set_symlink(entry, item.linkTarget.c_str());
    if (!item.hardLinkTarget.empty()) archive_entry_set_hardlink(entry, item.hardLinkTarget.c_str());
    // Only a regular file that is not a hard link carries bytes. The size in the header has to
    // agree with that, so the others declare 0 even if `data` is set.
    const bool hasData = item.type == AE_IFREG && item.hardLinkTarget.empty();
    archive_entry_set_size(entry, hasData ? static_cast<la_int64_t>(item.data.size()) : 0);
    archive_write_header(a, entry);
    if (hasData) archive_write_data(a, item.data.data(), item.data.size());
    archive_entry_free(entry);
  }
  // Closing writes what is still buffered and the end of the archive into `bytes`, so it has to
  // happen before the string is returned.
  archive_write_close(a);
  archive_write_free(a);
  return bytes;
}

std::string UstarHeader(const std::string& name, long long size) {
  std::string header(512, '\0');
  // Overwrites bytes in place and never grows the header, so each text has to fit its field: the
  // name has 100 bytes.
  auto put = [&header](size_t offset, const std::string& text) {
    std::memcpy(&header[offset], text.data(), text.size());
  };
  // Pads with zeros to the width: octal(0644, 7) is "0000644" and octal(1024, 11) is
  // "00000002000". The NUL after the digits is already there from the fill.
  auto octal = [](long long value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", digits, value);
    return std::string(text);
  };
  put(0, name);
  put(100, octal(0644, 7));
  put(108, octal(0, 7));
  put(116, octal(0, 7));
  put(124, octal(size, 11));
  put(136, octal(0, 11));
  // The checksum is summed with its own field read as eight spaces, so they have to be in place
  // before the loop.
  put(148, "        ");
  header[156] = '0';
  // The explicit length 6 keeps the NUL that belongs to the magic, where a plain literal would end
  // before it.
  put(257, std::string("ustar\0", 6) + "00");
  unsigned sum = 0;
  // Unsigned, so that a byte of 128 or more in the name adds its value instead of subtracting.
  for (unsigned char c : header) sum += c;
  // Written last, over the spaces: six digits, a NUL and one space fill the eight bytes.
  put(148, octal(sum, 6) + std::string("\0 ", 2));
  return header;
}
