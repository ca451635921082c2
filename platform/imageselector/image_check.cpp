// The checks of an add without the add: the same type check and the same
// thumbnail, which is the decoding check, written to a scratch file and
// dropped, or kept for a host that shows it.
#include "image_check.h"

#include "image_codec.h"
#include "image_selector.h"
#include "unique_fd.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

namespace ImageSelectorUtils {
namespace {

std::string TypeRefusal(const std::string& ext) {
  if (CheckFileType(ext.c_str())) return "";
  return "the extension \"" + ext + "\" is not an accepted image type";
}

// WriteThumbnail's refusal, once the type is known to be accepted.
std::string ThumbnailRefusal(const std::string& path, const std::string& thumbPath) {
  try {
    return WriteThumbnail(path, thumbPath).error;
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace

std::string WriteCheckedThumbnail(const std::string& path, const std::string& ext,
                                  const std::string& thumbPath) {
  std::string refusal = TypeRefusal(ext);
  return refusal.empty() ? ThumbnailRefusal(path, thumbPath) : refusal;
}

std::string CheckImageFile(const std::string& path, const std::string& ext,
                           const std::string& scratchDir) {
  // The extension ends the scratch file's name: refused ones go no further.
  std::string refusal = TypeRefusal(ext);
  if (!refusal.empty()) return refusal;
  std::string pattern = scratchDir + "/.image-check-XXXXXX" + ext;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd scratch(mkstemps(name.data(), static_cast<int>(ext.size())));
  if (!scratch.valid()) {
    return "cannot make a scratch file in " + scratchDir + ": " + std::strerror(errno);
  }
  std::string why = ThumbnailRefusal(path, name.data());
  unlink(name.data());
  return why;
}

}  // namespace ImageSelectorUtils
