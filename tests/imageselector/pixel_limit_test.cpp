// The pixel limit: files that declare huge pictures in a few bytes are refused
// before they are decoded, every frame counts, and the limit is a setting of
// the system settings file that a real image meets exactly.
#include "history_test_support.h"

#include "image_bytes.h"
#include "image_selector.h"

using namespace ImageSelectorUtils;

namespace {

// A real image of `ext`'s format, as bytes.
std::string RealImage(const std::string& dir, const std::string& ext, int pages = 1, int width = 40,
                      int height = 30) {
  const std::string path = dir + "/real" + ext;
  MakeImage(path, width, height, 0, pages);
  return ReadFile(path);
}

void SetPixelLimit(const std::string& value) {
  WriteFile(kSettingsFile, std::string(kMaxImagePixelsKey) + "=\"" + value + "\"\n");
}

// The 35-byte GIF of a 1x1 screen whose one frame declares 32792 x 65296
// pixels: decoded, it asks for 8.5 GB.
const std::string kGifBomb = std::string(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
    "\x2c\x00\x00\x00\x00\x18\x80\x10\xff\x00\x02\x02\x44\x01\x00\x3b",
    35);

}  // namespace

class PixelLimitTest : public HistoryTest {
 protected:
  // Adds `bytes` as a login background under `ext`; true when it is stored.
  bool Accepted(const std::string& bytes, const std::string& ext) {
    return AddLogin("background", ScratchFile(bytes, ext), ext) != "";
  }
};

TEST_F(PixelLimitTest, SmallFilesDeclaringHugePicturesAreRefusedAndChangeNothing) {
  ASSERT_TRUE(Accepted(RealImage(scratch, ".png"), ".png"));
  const std::vector<std::string> before = Listing(kLoginDir);
  const struct {
    const char* what;
    std::string bytes;
    const char* ext;
  } cases[] = {
      {"the 35-byte GIF", kGifBomb, ".gif"},
      {"a GIF whose second frame is huge", GifBytes(1, 1, {{0, 0, 1, 1}, {0, 0, 32792, 65296}}),
       ".gif"},
      {"a GIF frame of one pixel far off its screen", GifBytes(1, 1, {{30000, 30000, 1, 1}}),
       ".gif"},
      {"a GIF of a huge screen", GifBytes(30000, 30000, {{0, 0, 1, 1}}), ".gif"},
      {"a PNG declaring 100000x100000", WithPngSize(RealImage(scratch, ".png"), 100000, 100000),
       ".png"},
      {"a JPEG declaring 65000x65000", WithJpegSize(RealImage(scratch, ".jpg"), 65000, 65000),
       ".jpg"},
      {"a WebP animation on a 16383x16000 canvas",
       WithWebpCanvas(RealImage(scratch, ".webp", 3), 16383, 16000), ".webp"},
      {"a run-length BMP of 10000x10000", RunLengthBmpBytes(10000, 10000), ".bmp"},
      {"a BMP declaring 60000x60000", WithBmpSize(RealImage(scratch, ".bmp"), 60000, 60000),
       ".bmp"},
      {"a GIF bomb named .png", kGifBomb, ".png"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.bytes, "") << c.what;
    EXPECT_FALSE(Accepted(c.bytes, c.ext)) << c.what;
    EXPECT_EQ(Listing(kLoginDir), before) << c.what;
  }
}

TEST_F(PixelLimitTest, EveryFrameIsHeldToTheLimitSetInTheSettingsFile) {
  SetPixelLimit("1200");  // 40 x 30
  const struct {
    const char* what;
    std::string bytes;
    const char* ext;
    bool accepted;
  } cases[] = {
      {"a JPEG of 40x30", RealImage(scratch, ".jpg"), ".jpg", true},
      {"a PNG of 40x30", RealImage(scratch, ".png"), ".png", true},
      {"a GIF of 40x30", RealImage(scratch, ".gif"), ".gif", true},
      {"a WebP of 40x30", RealImage(scratch, ".webp"), ".webp", true},
      {"a BMP of 40x30", RealImage(scratch, ".bmp"), ".bmp", true},
      // Frames are held to the limit one by one, not added up.
      {"a GIF of three 40x30 frames", RealImage(scratch, ".gif", 3), ".gif", true},
      {"a WebP of three 40x30 frames", RealImage(scratch, ".webp", 3), ".webp", true},
      {"a GIF whose frames all lie on its screen",
       GifBytes(40, 30, {{0, 0, 40, 30}, {20, 15, 20, 15}}), ".gif", true},
      {"a JPEG of 41x30", RealImage(scratch, ".jpg", 1, 41, 30), ".jpg", false},
      {"a PNG of 40x31", RealImage(scratch, ".png", 1, 40, 31), ".png", false},
      {"a GIF of 41x30", RealImage(scratch, ".gif", 1, 41, 30), ".gif", false},
      {"a WebP of 40x31", RealImage(scratch, ".webp", 1, 40, 31), ".webp", false},
      {"a BMP of 41x30", RealImage(scratch, ".bmp", 1, 41, 30), ".bmp", false},
      {"a WebP animation on a 41x30 canvas", WithWebpCanvas(RealImage(scratch, ".webp", 3), 41, 30),
       ".webp", false},
      {"a GIF screen of 41x30", GifBytes(41, 30, {{0, 0, 1, 1}}), ".gif", false},
      {"a GIF whose second frame is 41x30", GifBytes(40, 30, {{0, 0, 40, 30}, {0, 0, 41, 30}}),
       ".gif", false},
      {"a GIF whose second frame ends past the limit",
       GifBytes(40, 30, {{0, 0, 40, 30}, {10, 0, 40, 30}}), ".gif", false},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.bytes, "") << c.what;
    EXPECT_EQ(Accepted(c.bytes, c.ext), c.accepted) << c.what;
  }
}

TEST_F(PixelLimitTest, ASettingThatIsNotAPositiveNumberLeavesTheDefault) {
  // JPEGs whose data is far too short for their size: the decoder fills in
  // the rest, at an eighth of the size for the thumbnail, so they cost little.
  const std::string jpeg = RealImage(scratch, ".jpg");
  const std::string atDefault = WithJpegSize(jpeg, 8192, 8192);
  const std::string overDefault = WithJpegSize(jpeg, 8193, 8192);
  // No settings file at first, then a file whose value is not a number of pixels.
  const char* const values[] = {
      nullptr, "", "0", "-1200", "1200px", "12e2", "abc", " ", "99999999999999999999"};
  for (const char* value : values) {
    if (value != nullptr) SetPixelLimit(value);
    const std::string label = value != nullptr ? "'" + std::string(value) + "'" : "no setting";
    EXPECT_TRUE(Accepted(atDefault, ".jpg")) << label;
    EXPECT_FALSE(Accepted(overDefault, ".jpg")) << label;
  }
  // A limit above the default is the administrator's to set.
  SetPixelLimit(std::to_string(8193 * 8192));
  EXPECT_TRUE(Accepted(overDefault, ".jpg"));
}

TEST_F(PixelLimitTest, AFiftyMegapixelPhotoIsAcceptedByDefault) {
  const std::string photo = scratch + "/photo.jpg";
  MakeImage(photo, 8688, 5792);  // 50.3 megapixels
  std::string thumb;
  ASSERT_NE(AddLogin("background", photo, ".jpg", &thumb), "");
  EXPECT_TRUE(Exists(thumb));
}
