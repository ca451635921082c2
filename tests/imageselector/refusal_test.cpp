// Adds that must be refused: anything that is not a whole image of an accepted
// type, under an accepted extension, leaves the history exactly as it was.
#include "history_test_support.h"

#include "image_selector.h"
#include "preference_dir.h"

#include <cstdio>

using namespace ImageSelectorUtils;

namespace {

// The first `percent` of the file at `path`, written back over it.
void CutShort(const std::string& path, int percent) {
  const std::string whole = ReadFile(path);
  WriteFile(path, whole.substr(0, whole.size() * percent / 100));
}

// An image in the format `format` names, written at `path` whatever its name.
void MakeImageAs(const std::string& path, const std::string& format, int width = 40,
                 int height = 30) {
  MakeImage(path + format, width, height);
  ASSERT_EQ(std::rename((path + format).c_str(), path.c_str()), 0) << path;
}

}  // namespace

class RefusalTest : public HistoryTest {
 protected:
  // Every way a source can be wrong, each made under scratch by its row.
  struct Case {
    const char* what;
    const char* ext;
    void (*make)(const std::string& path);
  };
  static const Case kCases[];
};

const RefusalTest::Case RefusalTest::kCases[] = {
    {"an HTML page named .png", ".png",
     [](const std::string& p) { WriteFile(p, "<html><script>alert(1)</script></html>\n"); }},
    {"a text file", ".jpg", [](const std::string& p) { WriteFile(p, "just some text\n"); }},
    {"an empty file", ".png", [](const std::string& p) { WriteFile(p, ""); }},
    {"a missing file", ".png", [](const std::string&) {}},
    {"a folder", ".png", [](const std::string& p) { MakeFolders(p); }},
    {"a truncated JPEG", ".jpg",
     [](const std::string& p) {
       MakeImageAs(p, ".jpg", 400, 300);
       CutShort(p, 60);
     }},
    {"a JPEG missing only its last bytes", ".jpg",
     [](const std::string& p) {
       MakeImageAs(p, ".jpg", 400, 300);
       CutShort(p, 97);
     }},
    {"a truncated PNG", ".png",
     [](const std::string& p) {
       MakeImageAs(p, ".png", 400, 300);
       CutShort(p, 60);
     }},
    {"an SVG drawing named .png", ".png",
     [](const std::string& p) {
       WriteFile(p,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                 "<rect width=\"10\" height=\"10\"/></svg>\n");
     }},
    {"a TIFF named .jpg", ".jpg", [](const std::string& p) { MakeImageAs(p, ".tif"); }},
    {"a real PNG with the extension .svg", ".svg",
     [](const std::string& p) { MakeImageAs(p, ".png"); }},
    {"a real PNG with the extension .exe", ".exe",
     [](const std::string& p) { MakeImageAs(p, ".png"); }},
    {"a real PNG with no extension", "", [](const std::string& p) { MakeImageAs(p, ".png"); }},
};

TEST_F(RefusalTest, ARefusedLoginAddChangesNothing) {
  const std::string good = scratch + "/good.png";
  MakeImage(good, 40, 30);
  ASSERT_NE(AddLogin("logo", good, ".png"), "");
  ASSERT_NE(AddLogin("logo", good, ".png"), "");
  const std::vector<std::string> before = Listing(kLoginDir);

  int row = 0;
  for (const Case& c : kCases) {
    const std::string source = scratch + "/case" + std::to_string(row++);
    c.make(source);
    EXPECT_EQ(AddLogin("logo", source, c.ext), "") << c.what;
    EXPECT_EQ(Listing(kLoginDir), before) << c.what;
    EXPECT_EQ(GetLoginIndexKey("logo"), 1) << c.what;
  }
  EXPECT_EQ(AddLogin("logo", "", ".png"), "") << "an empty path";
  EXPECT_EQ(Listing(kLoginDir), before) << "an empty path";
}

TEST_F(RefusalTest, ARefusedWallpaperAddStoresNoEntry) {
  int row = 0;
  for (const Case& c : kCases) {
    const std::string source = scratch + "/case" + std::to_string(row++);
    c.make(source);
    EXPECT_EQ(AddDesktop("alice", source, c.ext), "") << c.what;
    EXPECT_EQ(GetDesktopIndexKey("alice"), 0) << c.what;
    for (int slot = 0; slot < kSlotCount; ++slot)
      EXPECT_EQ(DesktopExt("alice", slot), "<empty>") << c.what;
  }
  // Neither an entry nor a key, nor a leftover of the refused adds.
  for (const std::string& file : Listing(PreferenceDirOf("alice"))) {
    EXPECT_EQ(file.rfind(".wallpaper.lock ", 0), 0u) << file;
  }
}

TEST_F(HistoryTest, AnAddWhosePathWouldNotFitTheCallersBufferStoresNothing) {
  const std::string image = scratch + "/a.png";
  MakeImage(image, 40, 30);
  const std::string path = std::string(kLoginDir) + "/logo0.png";
  for (int size : {-1, 0, 1, static_cast<int>(path.size())}) {
    char stored[4096] = "untouched";
    char thumb[8] = {};
    EXPECT_EQ(AddLoginHistory("logo", image.c_str(), ".png", stored, thumb, size, sizeof thumb), 0)
        << size;
    EXPECT_STREQ(stored, "untouched") << size;
    EXPECT_EQ(LoginExt("logo", 0), "<empty>") << size;
  }
  EXPECT_EQ(AddLoginHistory("logo", image.c_str(), ".png", nullptr, nullptr, 4096, 4096), 0);

  // Just large enough for the image; the thumbnail's buffer is optional.
  char stored[64] = {};
  char thumb[8] = "small";
  ASSERT_EQ(AddLoginHistory("logo", image.c_str(), ".png", stored, thumb,
                            static_cast<int>(path.size()) + 1, sizeof thumb),
            1);
  EXPECT_EQ(stored, path);
  EXPECT_STREQ(thumb, "small");
}

TEST_F(HistoryTest, AnAddWhoseThumbnailCannotBeWrittenLeavesNothingBehind) {
  const std::string image = scratch + "/a.png";
  MakeImage(image, 40, 30);
  ASSERT_NE(AddLogin("logo", image, ".png"), "");
  // A folder where the thumbnail is to be written makes writing it fail.
  MakeFolders(std::string(kLoginDir) + "/.logo.partialthumb.png");
  const std::vector<std::string> before = Listing(kLoginDir);

  EXPECT_EQ(AddLogin("logo", image, ".png"), "");
  EXPECT_EQ(Listing(kLoginDir), before);
  EXPECT_EQ(GetLoginIndexKey("logo"), 0);
  EXPECT_EQ(LoginExt("logo", 1), "<empty>");
}
