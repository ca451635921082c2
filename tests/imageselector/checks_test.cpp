// The checks an upload passes before it is stored: its extension, a logo's
// size, and the user names that may name a preference directory.
#include "history_test_support.h"

#include "image_selector.h"
#include "preference_dir.h"

using namespace ImageSelectorUtils;

TEST(CheckFileType, AcceptsTheImageExtensionsInAnyCase) {
  for (const char* ext : {".jpg", ".JPG", ".jpeg", ".JpEg", ".png", ".PNG", ".gif", ".Gif", ".bmp",
                          ".BMP", ".webp", ".WEBP"}) {
    EXPECT_NE(CheckFileType(ext), 0) << ext;
  }
}

TEST(CheckFileType, RefusesEverythingElse) {
  for (const char* ext : {"", ".", "jpg", "png", ".svg", ".SVG", ".exe", ".html", ".tif", ".jpg ",
                          " .jpg", ".jpg.exe", "..jpg", ".pn", ".jpgx", ".jpg/"}) {
    EXPECT_EQ(CheckFileType(ext), 0) << "'" << ext << "'";
  }
  EXPECT_EQ(CheckFileType(nullptr), 0);
}

TEST_F(HistoryTest, CheckFileSizeAcceptsUpToTheLogoLimit) {
  const struct {
    const char* what;
    long long bytes;
    int accepted;
  } cases[] = {
      {"empty", 0, 1},
      {"one byte", 1, 1},
      {"exactly the limit", kMaxLoginLogoBytes, 1},
      {"one byte more", kMaxLoginLogoBytes + 1, 0},
      {"much more", 3 * kMaxLoginLogoBytes, 0},
  };
  for (const auto& c : cases) {
    const std::string path = scratch + "/" + std::to_string(c.bytes);
    WriteFile(path, std::string(static_cast<size_t>(c.bytes), 'x'));
    EXPECT_EQ(CheckFileSize(path.c_str()) != 0, c.accepted == 1) << c.what;
  }
  EXPECT_EQ(CheckFileSize((scratch + "/missing").c_str()), 0);
  EXPECT_EQ(CheckFileSize(scratch.c_str()), 0) << "a folder";
  EXPECT_EQ(CheckFileSize(""), 0);
  EXPECT_EQ(CheckFileSize(nullptr), 0);
}

TEST(PreferenceDir, OnlyNamesThatStayInTheirOwnFolderAreSafe) {
  const struct {
    std::string name;
    bool safe;
  } cases[] = {
      {"alice", true},
      {"Bob.Smith", true},
      {"user name with spaces", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"a/b", false},
      {"../etc", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeUserName(c.name), c.safe) << "'" << c.name << "'";
  EXPECT_EQ(PreferenceDirOf("alice"), std::string(kPreferenceRoot) + "/alice");
}
