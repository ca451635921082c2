// Pictures the host draws itself, so that a new state has default login
// backgrounds and sample images without anything being downloaded.
#pragma once

#include "base/status.h"

#include <string>
#include <vector>

// What a generated picture looks like: a vertical blend from `top` to `bottom`
// (RGB, 0 to 255) rippled by `waves` sine waves across its width.
struct PictureStyle {
  unsigned char top[3];
  unsigned char bottom[3];
  int waves;
};

struct PictureJob {
  std::string path;
  int width;
  int height;
  PictureStyle style;
};

// Writes each picture to its path in the format that the path's extension names
// (.jpg, .png, ...), through a temporary file beside it renamed into place, so
// that a picture is either whole or absent. The drawing runs in a child process
// when this one has a single thread: libvips starts threads, and a process that
// forks workers later (serve), or whose tests fork, must not have any. Stops at
// the first failure.
Status WritePictures(const std::vector<PictureJob>& jobs);
