// Thumbnails: one beside every entry, in the entry's own format, at most
// kThumbnailSize pixels on the longest side and never larger than the image;
// the entry itself is the source's bytes unchanged.
#include "history_test_support.h"

#include "image_selector.h"

#include <strings.h>
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ImageSelectorUtils;

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::string loader;
};

// Returns an empty Picture when libvips cannot start or finds no loader for the file, so a missing
// or unreadable thumbnail fails the caller's comparisons. The loader is found from the file's
// bytes, not its name, which lets it tell a thumbnail's real format.
Picture Inspect(const std::string& path) {
  if (VIPS_INIT("thumbnail_test") != 0) return {};
  const char* typeName = vips_foreign_find_load(path.c_str());
  if (typeName == nullptr) return {};
  vips::VImage image = vips::VImage::new_from_file(path.c_str());
  // The lookup above gives a type name such as "VipsForeignLoadPngFile"; its nickname, "pngload",
  // is what LoaderFor lists.
  return {image.width(), image.height(), vips_nickname_find(g_type_from_name(typeName))};
}

// Ignores case, so ".JPG" finds "jpegload" too. An unlisted extension gives "?", which is no
// loader's nickname and so fails the comparison.
std::string LoaderFor(const std::string& ext) {
  const struct {
    const char* ext;
    const char* loader;
  } kLoaders[] = {
      {".jpg", "jpegload"}, {".jpeg", "jpegload"}, {".png", "pngload"},
      {".gif", "gifload"},  {".webp", "webpload"}, {".bmp", "magickload"},
  };
  for (const auto& known : kLoaders) {
    if (strcasecmp(known.ext, ext.c_str()) == 0) return known.loader;
  }
  return "?";
}

}  // namespace

TEST_F(HistoryTest, EveryAcceptedTypeGetsAThumbnailThatFitsAndIsNeverEnlarged) {
  const struct {
    const char* ext;
    int width;
    int height;
  } cases[] = {
      {".jpg", 1000, 600}, {".jpeg", 600, 1000}, {".png", 321, 100},
      {".gif", 640, 640},  {".webp", 900, 300},  {".bmp", 700, 500},
      {".png", 100, 50},   {".JPG", 320, 200},   {".PNG", 50, 400},
  };
  int seed = 0;
  for (const auto& c : cases) {
    const std::string row =
        std::string(c.ext) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string source = scratch + "/source" + std::to_string(seed) + c.ext;
    MakeImage(source, c.width, c.height, seed++);
    std::string thumbPath;
    // All nine rows go into one ring of eight slots, so the last reuses the first one's slot. Each
    // row is therefore checked before the next add.
    const std::string stored = AddLogin("background", source, c.ext, &thumbPath);
    ASSERT_NE(stored, "") << row;
    EXPECT_TRUE(SameContents(stored, source)) << row;

    const Picture thumb = Inspect(thumbPath);
    const int longest = std::max(c.width, c.height);
    const int expectedLongest = std::min(kThumbnailSize, longest);
    // Without the cast the integer division would give 0 for any image that has to shrink. An
    // image already within kThumbnailSize gets a scale of 1.
    const double scale = static_cast<double>(expectedLongest) / longest;
    EXPECT_EQ(std::max(thumb.width, thumb.height), expectedLongest) << row;
    EXPECT_NEAR(thumb.width, c.width * scale, 1.0) << row;
    EXPECT_NEAR(thumb.height, c.height * scale, 1.0) << row;
    // The one pixel of rounding allowed above would let a thumbnail grow by a pixel; these two
    // bounds do not.
    EXPECT_LE(thumb.width, c.width) << row;
    EXPECT_LE(thumb.height, c.height) << row;
    EXPECT_EQ(thumb.loader, LoaderFor(c.ext)) << row;
  }
}

TEST_F(HistoryTest, TheThumbnailFollowsTheEntrysExtensionNotTheSourcesContents) {
  const std::string source = scratch + "/really-a-png.png";
  MakeImage(source, 800, 400);
  std::string thumbPath;
  const std::string stored = AddDesktop("alice", source, ".webp", &thumbPath);
  ASSERT_NE(stored, "");
  EXPECT_TRUE(SameContents(stored, source));
  EXPECT_EQ(Inspect(thumbPath).loader, "webpload");
}
