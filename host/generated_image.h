// Pictures the host draws itself, so that a new state has default login
// backgrounds and sample images without anything being downloaded.
#pragma once

#include "status.h"

#include <string>

// What a generated picture looks like: a vertical blend from `top` to `bottom`
// (RGB, 0 to 255) rippled by `waves` sine waves across its width.
struct PictureStyle {
  unsigned char top[3];
  unsigned char bottom[3];
  int waves;
};

// Writes a `width` x `height` picture to `path` in the format that the path's
// extension names (.jpg, .png, ...). Writes a temporary file beside `path` and
// renames it into place, so that a picture is either whole or absent. Needs
// InitVips.
Status WritePicture(const std::string& path, int width, int height, const PictureStyle& style);
