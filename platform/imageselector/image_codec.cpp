// The library's use of libvips: the type check, the size checks and the
// thumbnail.
//
// libvips is started here once per process, with one thread and its operation
// cache off so that a long-lived worker does not grow with every upload, and
// with the loaders it marks untrusted blocked but the one our BMPs need. The
// thumbnail is made straight from the file (shrink-on-load, read once from top
// to bottom), and it is also the decoding check: it decodes the first picture
// with fail_on=error, so an image cut inside it throws (PNGs and GIFs cut
// after it are caught by CheckContainer). Before it, nothing is decoded until
// the image's declared size is known to be within the pixel limit, and what
// decoding it would hold within the decode limit: a decoder allocates what the
// header declares, whatever the file holds.
#include "image_codec.h"

#include "decode_memory.h"
#include "image_container.h"
#include "image_selector.h"
#include "image_limits.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips8>

#include <cstring>
#include <mutex>

namespace ImageSelectorUtils {
namespace {

// The loaders whose files may enter a history, and the structure each file
// is walked as before it is decoded. libvips reads BMP only through
// ImageMagick, which reads many more formats; for it the file must start like
// a BMP.
struct Loader {
  const char* nickname;
  const char* requiredMagic;  // nullptr: the loader alone is proof enough
  Container container;
};
const Loader kAcceptedLoaders[] = {
    {"jpegload", nullptr, Container::kJpeg}, {"pngload", nullptr, Container::kPng},
    {"gifload", nullptr, Container::kGif},   {"webpload", nullptr, Container::kWebp},
    {"magickload", "BM", Container::kBmp},
};

void DropWarning(const char*, GLogLevelFlags, const char*, gpointer) {}

bool StartVips() {
  static bool ready = false;
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("vexo_imageselector") != 0) return;
    vips_cache_set_max(0);
    // One worker thread: a JPEG decodes on one thread anyway, and libvips 8.14
    // loses the decoder's error about a truncated file now and then when
    // several threads read the image, which would let a damaged upload in.
    vips_concurrency_set(1);
    // Loaders libvips does not hold safe for untrusted files stay out, even
    // when a file's first bytes point to one; ImageMagick's stays for BMP,
    // and reaches only files that start like one. Savers only ever write our
    // own thumbnails (ImageMagick's the BMP ones), so they all stay.
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignSave", FALSE);
    vips_operation_block_set(g_type_name(vips_type_find("VipsOperation", "magickload")), FALSE);
    // Damaged uploads are refused and logged by the library itself; libvips'
    // own warnings about them would only fill the host's standard error.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, DropWarning, nullptr);
    ready = true;
  });
  return ready;
}

bool StartsWith(const std::string& path, const char* magic) {
  const size_t size = std::strlen(magic);
  char head[8] = {};
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  const ssize_t got = read(fd.get(), head, size);
  return got == static_cast<ssize_t>(size) && std::memcmp(head, magic, size) == 0;
}

Outcome FindLoader(const std::string& path, const Loader** found) {
  const char* typeName = vips_foreign_find_load(path.c_str());
  if (typeName == nullptr) {
    vips_error_clear();
    return Outcome::Fail("not an image: " + path);
  }
  const char* nickname = vips_nickname_find(g_type_from_name(typeName));
  for (const Loader& loader : kAcceptedLoaders) {
    if (nickname == nullptr || std::strcmp(nickname, loader.nickname) != 0) continue;
    if (loader.requiredMagic == nullptr || StartsWith(path, loader.requiredMagic)) {
      *found = &loader;
      return Outcome::Ok();
    }
  }
  return Outcome::Fail(std::string("not an accepted image type (") + typeName + "): " + path);
}

std::string Megabytes(long long bytes) { return std::to_string((bytes + 500000) / 1000000) + " MB"; }

Outcome CheckDeclaredImage(const std::string& path, const Loader& loader) {
  DeclaredImage image;
  Outcome checked = CheckContainer(path, loader.container, MaxImagePixels(), &image);
  if (!checked.ok()) return Outcome::Fail(checked.error + ": " + path);
  const long long bytes = DecodeBytes(image);
  const long long limit = MaxDecodeBytes();
  if (bytes <= limit) return checked;
  return Outcome::Fail("decoding the " + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + " picture would hold about " +
                       Megabytes(bytes) + ", more than the limit of " + Megabytes(limit) + ": " +
                       path);
}

}  // namespace

Outcome WriteThumbnail(const std::string& imagePath, const std::string& thumbPath) {
  if (!StartVips()) return Outcome::Fail("libvips cannot start");
  const Loader* loader = nullptr;
  Outcome step = FindLoader(imagePath, &loader);
  if (step.ok()) step = CheckDeclaredImage(imagePath, *loader);
  if (!step.ok()) return step;
  try {
    vips::VImage thumbnail = vips::VImage::thumbnail(imagePath.c_str(), kThumbnailSize,
                                                     vips::VImage::option()
                                                         ->set("height", kThumbnailSize)
                                                         ->set("size", VIPS_SIZE_DOWN)
                                                         ->set("fail_on", VIPS_FAIL_ON_ERROR));
    thumbnail.write_to_file(thumbPath.c_str());
  } catch (const vips::VError& error) {
    vips_error_clear();
    return Outcome::Fail("cannot make the thumbnail of " + imagePath + ": " + error.what());
  }
  return Outcome::Ok();
}

}  // namespace ImageSelectorUtils
