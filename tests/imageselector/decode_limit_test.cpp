// The decode limit: an image whose decoding would hold more than the setting
// allows is refused before it is decoded, and changes nothing. Real images are
// made on both sides of a small limit for each way of decoding: what the
// decoder holds whole (interlaced PNG, progressive JPEG, GIF, BMP, lossless
// WebP) and the rows a very wide picture makes the thumbnail hold.
#include "history_test_support.h"

#include "image_selector.h"

using namespace ImageSelectorUtils;

namespace {

void SetDecodeLimit(const std::string& value) {
  WriteFile(kSettingsFile, std::string(kMaxDecodeBytesKey) + "=\"" + value + "\"\n");
}

}  // namespace

class DecodeLimitTest : public HistoryTest {
 protected:
  // Makes an image of `width` x `height` as `name` with libvips's save options
  // `options` ("[interlace]"), and adds it as a login background; true when
  // it is stored. A refused one leaves the history as it was.
  bool Accepted(const std::string& name, const std::string& options, int width, int height) {
    const std::string path = scratch + "/" + name;
    MakeImage(path + options, width, height);
    const std::vector<std::string> before = Listing(kLoginDir);
    const std::string ext = name.substr(name.rfind('.'));
    const bool stored = AddLogin("background", path, ext) != "";
    if (!stored) {
      EXPECT_EQ(Listing(kLoginDir), before) << name;
    }
    return stored;
  }
};

TEST_F(DecodeLimitTest, ImagesTooDearToDecodeAreRefusedAndTheOthersStored) {
  SetDecodeLimit("20000000");
  const struct {
    const char* name;
    const char* options;
    int width;
    int height;
    bool accepted;
  } cases[] = {
      // A progressive JPEG keeps every coefficient: 2 bytes a sample.
      {"progressive-420-small.jpg", "[interlace,subsample-mode=on]", 2400, 2000, true},
      {"progressive-420-large.jpg", "[interlace,subsample-mode=on]", 2600, 2400, false},
      {"progressive-444-small.jpg", "[interlace,subsample-mode=off]", 1700, 1500, true},
      {"progressive-444-large.jpg", "[interlace,subsample-mode=off]", 2000, 1800, false},
      {"baseline-444.jpg", "[subsample-mode=off]", 2600, 2400, true},
      // An interlaced PNG is gathered whole; the same picture row by row is not.
      {"interlaced-small.png", "[interlace]", 1600, 1500, true},
      {"interlaced-large.png", "[interlace]", 2000, 1800, false},
      {"rows.png", "", 2000, 1800, true},
      // All the rows of a very wide picture go into one row of its thumbnail.
      {"wide.png", "", 40000, 100, false},
      {"tall.png", "", 100, 40000, true},
      {"small.gif", "", 800, 800, true},
      {"large.gif", "", 1100, 1100, false},
      {"lossless-small.webp", "[lossless]", 2000, 2000, true},
      {"lossless-large.webp", "[lossless]", 2200, 2200, false},
      {"lossy.webp", "", 2600, 2400, true},
      {"small.bmp", "", 900, 900, true},
      {"large.bmp", "", 1100, 1000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Accepted(c.name, c.options, c.width, c.height), c.accepted) << c.name;
  }
}

TEST_F(DecodeLimitTest, ASettingThatIsNotAPositiveNumberLeavesTheDefault) {
  for (const char* value : {"", "0", "-5", "20MB", "2e7"}) {
    SetDecodeLimit(value);
    EXPECT_TRUE(Accepted("interlaced.png", "[interlace]", 2000, 1800)) << "'" << value << "'";
  }
  SetDecodeLimit("20000000");
  EXPECT_FALSE(Accepted("interlaced.png", "[interlace]", 2000, 1800));
}

// The default lets a 50-megapixel photo in however it was saved, and keeps
// out the pictures whose decoding would take the upload past 200 MB.
TEST_F(DecodeLimitTest, TheDefaultTakesAFiftyMegapixelPhotoBaselineOrProgressive) {
  EXPECT_TRUE(Accepted("progressive.jpg", "[interlace,subsample-mode=on]", 8688, 5792));
  EXPECT_FALSE(Accepted("progressive-444.jpg", "[interlace,subsample-mode=off]", 8688, 5792));
  EXPECT_FALSE(Accepted("interlaced.png", "[interlace]", 8192, 8192));
}
