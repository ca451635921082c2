// The checks of an add without the add: the same type check and the same
// thumbnail, which is the decoding check, written to a scratch file and dropped.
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

std::string CheckImageFile(const std::string& path, const std::string& ext,
                           const std::string& scratchDir) {
  if (!CheckFileType(ext.c_str())) return "the extension \"" + ext + "\" is not an accepted image type";
  std::string pattern = scratchDir + "/.image-check-XXXXXX" + ext;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd scratch(mkstemps(name.data(), static_cast<int>(ext.size())));
  if (!scratch.valid()) {
    return "cannot make a scratch file in " + scratchDir + ": " + std::strerror(errno);
  }
  std::string why;
  try {
    why = WriteThumbnail(path, name.data()).error;
  } catch (const std::exception& error) {
    why = error.what();
  }
  unlink(name.data());
  return why;
}

}  // namespace ImageSelectorUtils
