// Image files as bytes, for tests that need what no encoder writes: GIFs of
// chosen frames, BMPs of run-length rows, and real images whose headers are
// rewritten to declare another size while their data stays small.
#pragma once

#include <string>
#include <vector>

// One frame of a GIF: where it is drawn on the screen, and its size.
struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
};

// A GIF89a file of a `screenWidth` x `screenHeight` screen with the given frames,
// ended by its trailer. Each frame holds one pixel of valid LZW data, which
// decoders stretch to the frame's size, so that any declared size costs a few
// bytes.
std::string GifBytes(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames);

// An 8-bit run-length BMP of `width` x `height` pixels whose every row is
// runs of colour 0: about width / 128 bytes a row.
std::string RunLengthBmpBytes(int width, int height);

// The same files with their declared size rewritten; "" when `image` is not of
// the form the function expects. PNG: the IHDR chunk and its CRC. JPEG: the
// first frame header (SOF0 or SOF2). WebP: the canvas of a VP8X file. BMP: the
// BITMAPINFOHEADER.
std::string WithPngSize(std::string image, unsigned width, unsigned height);
std::string WithJpegSize(std::string image, int width, int height);
std::string WithWebpCanvas(std::string image, int width, int height);
std::string WithBmpSize(std::string image, int width, int height);
