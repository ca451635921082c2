// A look as one tar archive, to carry it to another appliance: first
// "manifest.json", then one file for each image, named after its role and
// extension ("logo.png", "background.jpg", "background_hd.jpg"). The manifest:
//
//   {"format": "vexo-theme-look", "version": 1,
//    "keys": {...}, "images": {"logo": {"sha256": "...", "size": 5120}, ...}}
//
// with the keys and images of look_json.h.
#pragma once

#include "base/status.h"
#include "theme/look.h"
#include "theme/private_files.h"

#include <json/json.h>

#include <string>

constexpr int kLookFormatVersion = 1;
constexpr const char* kLookFormatName = "vexo-theme-look";
constexpr const char* kManifestName = "manifest.json";
// The most bytes of a manifest, and of a whole archive: its three images at
// their largest, the manifest and room for the tar headers.
constexpr long long kMaxManifestBytes = 64LL << 10;
constexpr long long kMaxLookArchiveBytes = 3 * kMaxLookImageBytes + (1LL << 20);

// Writes `look`, whose images are read from their paths and must still have
// the SHA-256 and size that `look` gives them, as an archive to `fd`.
Status WriteLookArchive(const Look& look, int fd);

// Reads the archive at `path` into `look`, each image into a new file of
// `files` (the look's paths are those files), and checks, before it keeps
// anything: the archive is a regular file of at most kMaxLookArchiveBytes (else
// Http 413) and an uncompressed tar archive read to its end, cut short nowhere;
// its first entry is the manifest, of at most kMaxManifestBytes, strict JSON of
// this format and version with the form of look_json.h; every entry is a
// regular file (no link, folder or device) with a name that is neither
// absolute nor has a ".." part, and is the manifest or an image that the
// manifest names, once, with the size and the SHA-256 that it gives; every
// image that the manifest names is there. The values of the keys and the
// images' contents are judged where the look is applied (look_apply.h).
// Refused with Http 400, saying what is wrong.
Status ReadLookArchive(const std::string& path, PrivateFiles* files, Look* look);

// The name of the role's file in an archive of `look`.
std::string ArchiveNameOf(const Look& look, const LookRole& role);

// The manifest of `look`.
Json::Value LookManifest(const Look& look);
