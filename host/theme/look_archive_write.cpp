// Writing a look's archive with libarchive: a POSIX tar archive (pax where a
// name or size needs it), streamed to a descriptor.
#include "theme/look_archive.h"

#include "theme/image_digest.h"
#include "theme/look_json.h"
#include "unique_fd.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Streams a look to a descriptor as a tar archive: the manifest first, as the reader demands, then
// the images in the order of kLookRoles. Tar puts an entry's size ahead of its data, so sizes come
// from the look, and image files are hashed while they are copied to show that they still match
// it. The first error stops further entries, but bytes already written stay in the descriptor, so
// the caller must discard the output unless the result is Ok. The descriptor is not closed here.
struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// `what` is an entry's name, or "start" or "end" for the steps around the entries.
Status ArchiveError(archive* a, const std::string& what) {
  const char* why = archive_error_string(a);
  return Status::Error("cannot write the archive's " + what + ": " + (why ? why : "unknown error"));
}

Status WriteHeader(archive* a, const std::string& name, long long size) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), size);
  archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) return ArchiveError(a, name);
  return Status::Ok();
}

Status WriteData(archive* a, const std::string& name, const void* data, size_t size) {
  // libarchive returns the number of bytes it took, so a short count is treated as a failure just
  // like a negative result.
  if (size > 0 && archive_write_data(a, data, size) != static_cast<la_ssize_t>(size)) {
    return ArchiveError(a, name);
  }
  return Status::Ok();
}

// The image's file, which must still hold the bytes the manifest gives.
Status WriteImage(archive* a, const std::string& name, const LookImage& image) {
  Status status = WriteHeader(a, name, image.size);
  UniqueFd fd(open(image.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (status.ok() && !fd.valid()) {
    status = Status::Error("cannot read " + image.path + ": " + std::strerror(errno));
  }
  Sha256 sha;
  long long done = 0;
  std::vector<char> buffer(1 << 16);
  while (status.ok() && done < image.size) {
    // Asks for no more than the header still has room for: with an image of 70000 bytes and a full
    // first read of 65536, the second asks for 4464.
    ssize_t got = read(fd.get(), buffer.data(),
                       static_cast<size_t>(std::min<long long>(buffer.size(), image.size - done)));
    if (got < 0 && errno == EINTR) continue;
    // Zero means that the file ended before the size in the look, so the entry cannot be
    // completed.
    if (got <= 0) {
      status = Status::Error(image.path + " changed while it was written to the archive");
      break;
    }
    sha.Add(buffer.data(), static_cast<size_t>(got));
    status = WriteData(a, name, buffer.data(), static_cast<size_t>(got));
    done += got;
  }
  // Catches a file whose bytes were altered while its length stayed the same. By now the data has
  // been written, so the error is what marks the archive as unusable.
  if (status.ok() && sha.Hex() != image.sha256) {
    status = Status::Error(image.path + " changed while it was written to the archive");
  }
  return status;
}

}  // namespace

std::string ArchiveNameOf(const Look& look, const LookRole& role) {
  return role.name + LookImageExt(look, role);
}

Json::Value LookManifest(const Look& look) {
  Json::Value manifest = LookToJson(look);
  manifest["format"] = kLookFormatName;
  manifest["version"] = kLookFormatVersion;
  return manifest;
}

Status WriteLookArchive(const Look& look, int fd) {
  std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
  if (archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
      archive_write_open_fd(a.get(), fd) != ARCHIVE_OK) {
    return ArchiveError(a.get(), "start");
  }
  // The text is built whole before anything is written, because the header needs its length.
  const std::string manifest = JsonText(LookManifest(look));
  Status status = WriteHeader(a.get(), kManifestName, static_cast<long long>(manifest.size()));
  if (status.ok()) status = WriteData(a.get(), kManifestName, manifest.data(), manifest.size());
  for (const LookRole* role : kLookRoles) {
    const LookImage* image = FindLookImage(look, *role);
    if (status.ok() && image != nullptr) status = WriteImage(a.get(), ArchiveNameOf(look, *role), *image);
  }
  // Closing writes the end of the archive and can fail. It is called explicitly because the
  // deleter drops the result of archive_write_free.
  if (status.ok() && archive_write_close(a.get()) != ARCHIVE_OK) status = ArchiveError(a.get(), "end");
  return status;
}
