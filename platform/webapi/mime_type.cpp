// Content types of the image files the host sends. Only raster image types are
// named; anything else goes out as application/octet-stream, so that no stored
// file can be served as markup (HTML, SVG) that a browser would run.
#include "webapi.h"

#include <strings.h>

namespace VEXO {

namespace {

struct MimeRow {
  const char* extension;
  const char* type;
};

constexpr MimeRow kImageTypes[] = {
    {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"},
    {".gif", "image/gif"},  {".bmp", "image/bmp"},   {".webp", "image/webp"},
};

constexpr const char kDefaultType[] = "application/octet-stream";

}  // namespace

std::string MimeTypeFromFileName(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kDefaultType;
  const char* extension = name.c_str() + dot;
  for (const MimeRow& row : kImageTypes) {
    if (strcasecmp(extension, row.extension) == 0) return row.type;
  }
  return kDefaultType;
}

void APIDownload::SetMimeTypeFromFileName(const std::string& name) {
  mimeType_ = MimeTypeFromFileName(name);
}

}  // namespace VEXO
