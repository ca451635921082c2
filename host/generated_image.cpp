// Draws pictures with libvips from a coordinate image: cheap to compute even at
// 3840x2160, and each style clearly different from the others.
#include "generated_image.h"

#include <vips/vips8>

#include <cstdio>
#include <vector>

// Builds a lazy libvips pipeline that is only computed by write_to_file, then moves the finished
// file over `path`; either failure removes the temporary file.
Status WritePicture(const std::string& path, int width, int height, const PictureStyle& style) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "/a.b/pic" is encoded as PNG.
  std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? ".png"
                              : path.substr(dot);
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name. "out/x.jpg" gives
  // "out/.x.jpg.partial.jpg": libvips picks the format from the ending.
  std::string partial =
      path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".partial" + extension;
  try {
    vips::VImage xy = vips::VImage::xyz(width, height);
    // libvips takes sines in degrees, so `waves` full turns span the width.
    vips::VImage across = xy[0] * (360.0 * style.waves / width);
    vips::VImage blend = xy[1] * (1.0 / height) + across.sin() * 0.08;
    std::vector<double> scale, offset;
    for (int band = 0; band < 3; ++band) {
      // Blend 0 gives `top` and 1 gives `bottom`: from 200 to 100, 0.5 gives 150. The ripple can
      // leave that range, and the cast clips it to 0 to 255.
      scale.push_back(static_cast<double>(style.bottom[band]) - style.top[band]);
      offset.push_back(style.top[band]);
    }
    vips::VImage picture = blend.linear(scale, offset)
                               .cast(VIPS_FORMAT_UCHAR)
                               .copy(vips::VImage::option()->set(
                                   "interpretation", VIPS_INTERPRETATION_sRGB));
    picture.write_to_file(partial.c_str());
  } catch (const vips::VError& error) {
    std::remove(partial.c_str());
    return Status::Error("cannot draw " + path + ": " + error.what());
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return Status::Error("cannot write " + path);
  }
  return Status::Ok();
}
