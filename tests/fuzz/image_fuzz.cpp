// The image history's verification and thumbnail, through AddLoginHistory in a
// private view. An input is the bytes of an uploaded file; the extension it is
// stored under is one of the accepted ones, picked by the input's length.
// - An accepted file starts with the magic number of an accepted type (JPEG,
//   PNG, GIF, WebP, BMP); it is stored byte for byte, its thumbnail is a readable
//   image at most kThumbnailSize pixels a side, and the key moves on by one.
// - A refused file leaves the history as it was: no file added, changed or left.
// Memory and time per input are bounded by the fuzzer's -rss_limit_mb and
// -timeout, which catch a small file that claims a huge picture.
#include "fuzz_harness.h"
#include "fuzz_input.h"
#include "fuzz_scratch.h"
#include "image_selector.h"

#include <dirent.h>
#include <sys/stat.h>
#include <vips/vips8>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace ImageSelectorUtils;

constexpr const char* kExtensions[] = {".png", ".jpg", ".gif", ".webp", ".bmp", ".jpeg"};

std::string gUpload;

bool StartsWith(const std::string& bytes, const std::string& signature, size_t at = 0) {
  return bytes.compare(at, signature.size(), signature) == 0;
}

// The signatures of the accepted types; a GIF is one of its two versions.
bool HasAcceptedSignature(const std::string& bytes) {
  using namespace std::string_literals;
  return StartsWith(bytes, "\xff\xd8"s) || StartsWith(bytes, "\x89PNG\r\n\x1a\n"s) ||
         StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a") || (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WEBP", 8)) ||
         StartsWith(bytes, "BM");
}

// The history's files, each with its size and change time, but the lock file,
// which the first add makes whatever it decides.
std::map<std::string, std::string> Listing() {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(kLoginImageDir);
  while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    std::string name = entry->d_name;
    struct stat info {};
    if (name == "." || name == ".." || name == ".logo.lock" ||
        stat((std::string(kLoginImageDir) + "/" + name).c_str(), &info) != 0) {
      continue;
    }
    files[name] = std::to_string(info.st_size) + " " + std::to_string(info.st_ctim.tv_sec) + "." +
                  std::to_string(info.st_ctim.tv_nsec);
  }
  if (dir != nullptr) closedir(dir);
  return files;
}

void CheckThumbnail(const std::string& path) {
  try {
    vips::VImage thumbnail = vips::VImage::new_from_file(path.c_str());
    FUZZ_CHECK(thumbnail.width() >= 1 && thumbnail.width() <= kThumbnailSize &&
                   thumbnail.height() >= 1 && thumbnail.height() <= kThumbnailSize,
               "the thumbnail %s is %dx%d", path.c_str(), thumbnail.width(), thumbnail.height());
  } catch (const vips::VError& error) {
    FUZZ_CHECK(false, "the thumbnail %s cannot be read: %s", path.c_str(), error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gUpload = EnterFuzzSandbox("vexo-fuzz-image-") + "/upload";
  FUZZ_CHECK(VIPS_INIT("image_fuzz") == 0, "libvips cannot start");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = InputText(data, size);
  std::ofstream(gUpload, std::ios::binary | std::ios::trunc) << bytes;
  const char* ext = kExtensions[size % std::size(kExtensions)];
  const int keyBefore = GetLoginIndexKey("logo");
  const std::map<std::string, std::string> before = Listing();
  const bool written = before.count(".logo.index") > 0;

  char stored[4096] = {};
  char thumb[4096] = {};
  int added = AddLoginHistory("logo", gUpload.c_str(), ext, stored, thumb, sizeof stored,
                              sizeof thumb);
  if (added == 0) {
    FUZZ_CHECK(Listing() == before, "a refused file changed the history");
    return 0;
  }
  FUZZ_CHECK(HasAcceptedSignature(bytes), "a file of %zu bytes starting %02x %02x %02x %02x was "
             "accepted", size, size > 0 ? data[0] : 0, size > 1 ? data[1] : 0,
             size > 2 ? data[2] : 0, size > 3 ? data[3] : 0);
  FUZZ_CHECK(ReadFileBytes(stored) == bytes, "%s is not the uploaded file", stored);
  CheckThumbnail(thumb);
  const int expectedKey = written ? (keyBefore + 1) % kSlotCount : 0;
  FUZZ_CHECK(GetLoginIndexKey("logo") == expectedKey, "the key is %d, not %d",
             GetLoginIndexKey("logo"), expectedKey);
  for (const auto& file : Listing()) {
    FUZZ_CHECK(file.first.find("partial") == std::string::npos, "%s was left",
               file.first.c_str());
  }
  return 0;
}
