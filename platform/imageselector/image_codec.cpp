// The library's use of libvips: the type check and the thumbnail.
//
// libvips is started here once per process, with one thread and its operation
// cache off so that a long-lived worker does not grow with every upload. The
// thumbnail is made straight from the file (shrink-on-load), and it is also the
// decoding check: it reads the whole file with fail_on=error, so a truncated
// image throws.
#include "image_codec.h"

#include "image_selector.h"

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips8>

#include <cstring>
#include <mutex>

namespace ImageSelectorUtils {
namespace {

// The loaders whose files may enter a history. libvips reads BMP only through
// ImageMagick, which reads many more formats; for it the file must start like
// a BMP.
struct Loader {
  const char* nickname;
  const char* requiredMagic;  // nullptr: the loader alone is proof enough
};
constexpr Loader kAcceptedLoaders[] = {
    {"jpegload", nullptr}, {"pngload", nullptr}, {"gifload", nullptr},
    {"webpload", nullptr}, {"magickload", "BM"},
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
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, head, size);
  close(fd);
  return got == static_cast<ssize_t>(size) && std::memcmp(head, magic, size) == 0;
}

Outcome CheckLoader(const std::string& path) {
  const char* typeName = vips_foreign_find_load(path.c_str());
  if (typeName == nullptr) {
    vips_error_clear();
    return Outcome::Fail("not an image: " + path);
  }
  const char* nickname = vips_nickname_find(g_type_from_name(typeName));
  for (const Loader& loader : kAcceptedLoaders) {
    if (nickname == nullptr || std::strcmp(nickname, loader.nickname) != 0) continue;
    if (loader.requiredMagic == nullptr || StartsWith(path, loader.requiredMagic)) {
      return Outcome::Ok();
    }
  }
  return Outcome::Fail(std::string("not an accepted image type (") + typeName + "): " + path);
}

}  // namespace

Outcome WriteThumbnail(const std::string& imagePath, const std::string& thumbPath) {
  if (!StartVips()) return Outcome::Fail("libvips cannot start");
  Outcome loader = CheckLoader(imagePath);
  if (!loader.ok()) return loader;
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
