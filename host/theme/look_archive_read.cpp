// Reading a look's archive that anyone may have made: every limit is checked
// against what the tar headers declare before any data is read, and again
// against what is read, and nothing of the archive is kept unless all of it
// passes.
#include "theme/look_archive.h"

#include "fd_io.h"
#include "theme/image_digest.h"
#include "theme/look_json.h"
#include "unique_fd.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Walks a tar archive once, front to back, and gathers the look in a local variable that reaches
// the caller after the last check has passed. The manifest has to come first, because it supplies
// the names, sizes and digests to which the later entries are held. An entry passes the checks of
// its name, type and declared size before its data is read, and the first failure ends the walk
// with its status. Image bytes are streamed through a fixed buffer into files made by `files`;
// those made before a failure stay with that object.
struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

Status Refuse(const std::string& why) { return Status::Http(400, "the archive is refused: " + why); }

// A name as a message can show it: bytes that are not printable become "?".
std::string Shown(const std::string& name) {
  std::string shown = "\"";
  // The cast keeps bytes from 0x80 up from counting as negative and so as control characters:
  // UTF-8 names are shown unchanged.
  for (char c : name) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return shown + "\"";
}

Status Damaged(archive* a) {
  // libarchive gives null when it has recorded no error text, and a null pointer must not be added
  // to a std::string.
  const char* why = archive_error_string(a);
  return Refuse(std::string("it is no whole tar archive: ") + (why ? why : "it ends too soon"));
}

// Compares the name part by part between slashes, so "a/../b" is refused at its second part, while
// "a..b" and "..x" pass because no whole part equals "..".
Status CheckName(const std::string& name) {
  if (name.empty()) return Refuse("an entry has no name");
  if (name[0] == '/') return Refuse("the entry " + Shown(name) + " has an absolute name");
  size_t start = 0;
  for (;;) {
    size_t slash = name.find('/', start);
    if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) {
      return Refuse("the entry " + Shown(name) + " leaves the archive's folder by \"..\"");
    }
    if (slash == std::string::npos) return Status::Ok();
    start = slash + 1;
  }
}

Status CheckType(archive_entry* entry, const std::string& name) {
  const mode_t type = archive_entry_filetype(entry);
  const char* what = nullptr;
  // Hard links are asked about first: libarchive marks them by a link target, not by a file type
  // of their own, so the type alone would not tell them from a regular file.
  if (archive_entry_hardlink(entry) != nullptr) what = "a hard link";
  else if (type == AE_IFLNK) what = "a symbolic link";
  else if (type == AE_IFDIR) what = "a folder";
  else if (type != AE_IFREG) what = "a device or another special file";
  if (what == nullptr) return Status::Ok();
  return Refuse("the entry " + Shown(name) + " is " + what + ", not a regular file");
}

// The entry's data, at most `size` bytes as its header declares them, handed
// piece by piece to `take`; refused when the archive ends before them.
template <typename Take>
Status ReadData(archive* a, const std::string& name, long long size, Take take) {
  std::vector<char> buffer(1 << 16);
  long long done = 0;
  for (;;) {
    la_ssize_t got = archive_read_data(a, buffer.data(), buffer.size());
    if (got < 0) return Damaged(a);
    if (got == 0) break;
    done += got;
    // Tested before `take` runs, so bytes beyond the declared size never reach the manifest text
    // or an image file.
    if (done > size) return Refuse("the entry " + Shown(name) + " holds more than its header says");
    Status status = take(buffer.data(), static_cast<size_t>(got));
    if (!status.ok()) return status;
  }
  // Zero bytes from libarchive ends the loop, whether or not the declared size was reached, so the
  // total has to be compared here.
  if (done != size) return Refuse("the entry " + Shown(name) + " is cut short");
  return Status::Ok();
}

Status ReadManifest(archive* a, archive_entry* entry, Look* look) {
  const long long size = archive_entry_size(entry);
  // Since ReadData stops at the declared size, this test also bounds how far `text` can grow in
  // memory.
  if (size > kMaxManifestBytes) {
    return Refuse("its manifest declares " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(kMaxManifestBytes) + " a manifest may hold");
  }
  std::string text;
  Status status = ReadData(a, kManifestName, size, [&](const char* data, size_t got) {
    text.append(data, got);
    return Status::Ok();
  });
  Json::Value manifest;
  if (status.ok()) status = ParseStrictJson(text, kManifestName, &manifest);
  // A refusal by ReadData already carries its HTTP status and passes unchanged; a parse error,
  // which has none, becomes a 400 here.
  if (!status.ok()) return status.httpStatus() != 0 ? status : Refuse(status.message());
  // The object test has to come first, as JsonCpp allows member access by name on objects but not
  // on arrays or strings. A missing "format" reads as null, which differs from the expected text.
  if (!manifest.isObject() || manifest["format"] != kLookFormatName) {
    return Refuse(std::string("its manifest is not of the format \"") + kLookFormatName + "\"");
  }
  // Json::Value compares the type as well as the value, so the string "1" is refused like a wrong
  // number.
  if (manifest["version"] != kLookFormatVersion) {
    // The version may be any JSON value, even a large object, so it is written without indentation
    // and cut to 40 bytes for the message.
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Refuse("its manifest has the format version " +
                  Json::writeString(compact, manifest["version"]).substr(0, 40) +
                  "; this host reads version " + std::to_string(kLookFormatVersion));
  }
  // LookFromJson accepts an object of exactly "keys" and "images", so the two members that belong
  // to the archive must go before the call.
  manifest.removeMember("format");
  manifest.removeMember("version");
  status = LookFromJson(manifest, kManifestName, look);
  return status.ok() ? status : Refuse(status.message());
}

// An image entry into a new file of `files`, checked against the manifest.
Status ReadImage(archive* a, const std::string& name, archive_entry* entry, LookImage* image,
                 PrivateFiles* files) {
  // LookFromJson has already held the manifest's size to 1 through kMaxLookImageBytes, so equality
  // bounds the entry as well.
  if (archive_entry_size(entry) != image->size) {
    return Refuse("the entry " + Shown(name) + " declares " + std::to_string(archive_entry_size(entry)) +
                  " bytes where the manifest says " + std::to_string(image->size));
  }
  UniqueFd fd;
  // `image` points into the look being read, so the new file's path lands in the look directly.
  Status status = files->Make(&fd, &image->path);
  Sha256 sha;
  if (status.ok()) {
    status = ReadData(a, name, image->size, [&](const char* data, size_t got) {
      sha.Add(data, got);
      if (WriteAll(fd.get(), data, got)) return Status::Ok();
      return Status::Error("cannot write " + image->path + ": " + std::strerror(errno));
    });
  }
  // Closed before the digest is judged, because a failed write may first show when the descriptor
  // is closed.
  if (status.ok() && !fd.Close()) status = Status::Error("cannot write " + image->path + ": " + std::strerror(errno));
  if (status.ok() && sha.Hex() != image->sha256) {
    return Refuse("the SHA-256 of " + Shown(name) + " is not the one its manifest gives");
  }
  return status;
}

}  // namespace

Status ReadLookArchive(const std::string& path, PrivateFiles* files, Look* look) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Status::Error("cannot read " + path + ": " + std::strerror(errno));
  // Refused before libarchive opens the path, since opening a FIFO, for example, could block.
  if (!S_ISREG(info.st_mode)) return Refuse(path + " is not a regular file");
  if (info.st_size > kMaxLookArchiveBytes) {
    return Status::Http(413, "the archive is refused: it holds " + std::to_string(info.st_size) +
                                 " bytes, more than the " + std::to_string(kMaxLookArchiveBytes) +
                                 " a look's archive may hold");
  }
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  // Tar is the one format enabled and no decompression filter is added, so a gzipped tar fails as
  // damaged instead of being unpacked.
  if (archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
      archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return Damaged(a.get());
  }
  Look read;
  std::map<std::string, std::string> expected;  // archive name -> role
  std::set<std::string> seen;
  bool first = true;
  for (;;) {
    archive_entry* entry = nullptr;
    int next = archive_read_next_header(a.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // ARCHIVE_WARN ends the walk too, although libarchive could continue after it.
    if (next != ARCHIVE_OK) return Damaged(a.get());
    const char* pathname = archive_entry_pathname(entry);
    // A null pathname becomes an empty name, which CheckName refuses.
    const std::string name = pathname != nullptr ? pathname : "";
    Status status = CheckName(name);
    if (status.ok()) status = CheckType(entry, name);
    if (status.ok() && !archive_entry_size_is_set(entry)) {
      status = Refuse("the entry " + Shown(name) + " declares no size");
    }
    if (status.ok() && first && name != kManifestName) {
      status = Refuse(std::string("its first entry is not ") + kManifestName);
    }
    if (status.ok() && first) {
      status = ReadManifest(a.get(), entry, &read);
      // The writer builds its names with the same ArchiveNameOf, so both sides agree on the
      // extension as well as the role.
      for (const LookRole* role : kLookRoles) {
        if (FindLookImage(read, *role) != nullptr) expected[ArchiveNameOf(read, *role)] = role->name;
      }
    } else if (status.ok()) {
      auto role = expected.find(name);
      // The insertion runs just for expected names and reports false on a repeat. A second
      // manifest entry is refused here too, as its name is not among the images.
      if (role == expected.end() || !seen.insert(name).second) {
        status = Refuse("the entry " + Shown(name) + " is no image its manifest names, or comes twice");
      } else {
        status = ReadImage(a.get(), name, entry, &read.images[role->second], files);
      }
    }
    if (!status.ok()) return status;
    first = false;
  }
  if (first) return Refuse("it holds no entries");
  // The loop above refuses surplus entries; this one finds images that were promised but did not
  // come.
  for (const auto& name : expected) {
    if (seen.count(name.first) == 0) return Refuse("it lacks " + Shown(name.first) + ", which its manifest names");
  }
  *look = read;
  return Status::Ok();
}
