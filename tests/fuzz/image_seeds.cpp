// Writes the seeds of the image harness into the folder it is given: tiny
// pictures of every accepted type, in the variants their decoders branch on
// (alpha, grey, 16 bits, interlaced, progressive, lossless, animated), and a
// signature followed by text. Made at build time, so that no binary seed needs
// to live in the repository; the text seeds are in image/seeds.
#include <vips/vips8>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using vips::VImage;

VImage Pattern(int width, int height, int bands, VipsInterpretation interpretation) {
  VImage xy = VImage::xyz(width, height);
  VImage image = (xy[0] * 29 + xy[1] * 13) % 256;
  for (int band = 1; band < bands; ++band) {
    image = image.bandjoin((xy[0] * xy[1] + band * 61) % 256);
  }
  return image.cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", interpretation));
}

void Save(const VImage& image, const std::string& path, vips::VOption* options = nullptr) {
  image.write_to_file(path.c_str(), options);
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    VImage rgb = Pattern(8, 6, 3, VIPS_INTERPRETATION_sRGB);
    VImage rgba = Pattern(5, 7, 4, VIPS_INTERPRETATION_sRGB);
    VImage grey = Pattern(6, 6, 1, VIPS_INTERPRETATION_B_W);
    Save(rgb, dir + "/rgb.png");
    Save(rgba, dir + "/alpha.png", VImage::option()->set("interlace", true));
    Save((grey.cast(VIPS_FORMAT_USHORT) * 256)
             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16)),
         dir + "/grey16.png");
    Save(rgb, dir + "/rgb.jpg", VImage::option()->set("Q", 50));
    Save(grey, dir + "/progressive.jpg", VImage::option()->set("interlace", true));
    Save(rgb, dir + "/rgb.gif");
    VImage frames = rgb.join(rgb.invert(), VIPS_DIRECTION_VERTICAL).copy();
    frames.set("page-height", 6);
    Save(frames, dir + "/animated.gif");
    Save(rgb, dir + "/lossy.webp", VImage::option()->set("Q", 40));
    Save(rgba, dir + "/lossless.webp", VImage::option()->set("lossless", true));
    Save(rgb, dir + "/rgb.bmp");
  } catch (const vips::VError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  Write(dir + "/text-after-png-signature", "\x89PNG\r\n\x1a\nnot a picture");
  return 0;
}
