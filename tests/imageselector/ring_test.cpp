// The histories as rings of 8 slots: where adds land, how the key moves and
// wraps, what a reused slot keeps, and how the lookups read entries placed by hand.
#include "history_test_support.h"

#include "image_selector.h"
#include "preference_dir.h"

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace ImageSelectorUtils;

namespace {

std::string LoginPath(const std::string& name) { return std::string(kLoginDir) + "/" + name; }

}  // namespace

TEST_F(HistoryTest, NineAddsFillTheRingAndWrapToSlotZero) {
  std::vector<std::string> sources;
  for (int add = 0; add < kSlotCount + 1; ++add) {
    sources.push_back(scratch + "/source" + std::to_string(add) + ".png");
    MakeImage(sources.back(), 40, 30, add);
  }
  for (int add = 0; add < kSlotCount + 1; ++add) {
    const int slot = add % kSlotCount;
    const std::string entry = "logo" + std::to_string(slot);
    std::string thumb;
    ASSERT_EQ(AddLogin("logo", sources[add], ".png", &thumb), LoginPath(entry + ".png")) << add;
    EXPECT_EQ(thumb, LoginPath(entry + "thumb.png")) << add;
    EXPECT_EQ(GetLoginIndexKey("logo"), slot) << add;
    EXPECT_EQ(ReadFile(LoginPath(".logo.index")), std::to_string(slot) + "\n") << add;
  }
  // Slot 0 now holds the ninth image; the first one is gone, thumbnail too.
  EXPECT_TRUE(SameContents(LoginPath("logo0.png"), sources[kSlotCount]));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    EXPECT_EQ(LoginExt("logo", slot), ".png") << slot;
    EXPECT_TRUE(Exists(LoginPath("logo" + std::to_string(slot) + "thumb.png"))) << slot;
  }
  EXPECT_EQ(GetLoginIndexKey("background"), 0);
  EXPECT_EQ(LoginExt("background", 0), "<empty>");
}

// A history whose slots are full: the background history filled with `png`
// (made here, like `jpg`, which is not added).
class FullHistoryTest : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    png = scratch + "/a.png";
    jpg = scratch + "/b.jpg";
    MakeImage(png, 40, 30, 1);
    MakeImage(jpg, 40, 30, 2);
    for (int add = 0; add < kSlotCount; ++add) ASSERT_NE(AddLogin("background", png, ".png"), "");
  }
  std::string png, jpg;
};

TEST_F(FullHistoryTest, AReusedSlotLosesItsOldFilesWhateverTheirExtension) {

  ASSERT_EQ(AddLogin("background", jpg, ".JPG"), LoginPath("background0.JPG"));
  EXPECT_EQ(LoginExt("background", 0), ".JPG");
  EXPECT_TRUE(Exists(LoginPath("background0thumb.JPG")));
  EXPECT_FALSE(Exists(LoginPath("background0.png")));
  EXPECT_FALSE(Exists(LoginPath("background0thumb.png")));
  EXPECT_EQ(LoginExt("background", 1), ".png");
}

TEST_F(FullHistoryTest, TheSlotBeingReplacedAlwaysHoldsAnEntryForItsReaders) {
  // A reader of the oldest entry, the one the next add replaces. While every
  // add has the same extension it reads as a `get` of that index does: the
  // slot's extension, then its file. Once the extensions change, a listing of
  // the folder may miss both the entry that comes and the one that goes, so it
  // checks the two names instead: the old one, the new one, the old one again.
  std::atomic<bool> adding{true}, sameExtension{true};
  std::atomic<int> reads{0}, misses{0};
  std::thread reader([&] {
    while (adding) {
      int slot = (GetLoginIndexKey("background") + 1) % kSlotCount;
      std::string entry = LoginPath("background" + std::to_string(slot));
      bool found = false;
      if (sameExtension) {
        std::string ext = LoginExt("background", slot);
        found = ext != "<empty>" && access((entry + ext).c_str(), R_OK) == 0;
      } else {
        auto present = [&](const char* ext) { return access((entry + ext).c_str(), R_OK) == 0; };
        found = present(".png") || present(".jpg") || present(".png");
      }
      ++reads;
      misses += !found;
    }
  });
  for (int add = 0; add < 2 * kSlotCount; ++add) EXPECT_NE(AddLogin("background", png, ".png"), "");
  sameExtension = false;
  for (int add = 0; add < kSlotCount; ++add) {
    EXPECT_NE(AddLogin("background", add % 2 ? png : jpg, add % 2 ? ".png" : ".jpg"), "");
  }
  adding = false;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(misses.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F(HistoryTest, AKeyOfZeroIsToldApartFromAHistoryNeverWritten) {
  const std::string image = scratch + "/a.webp";
  MakeImage(image, 40, 30);
  EXPECT_EQ(GetDesktopIndexKey("alice"), 0);
  EXPECT_EQ(DesktopExt("alice", 0), "<empty>");

  ASSERT_EQ(AddDesktop("alice", image, ".webp"), PreferenceDirOf("alice") + "/0.webp");
  EXPECT_EQ(GetDesktopIndexKey("alice"), 0);
  EXPECT_EQ(AddDesktop("alice", image, ".webp"), PreferenceDirOf("alice") + "/1.webp");
  EXPECT_EQ(GetDesktopIndexKey("alice"), 1);
  EXPECT_EQ(DesktopExt("alice", 0), ".webp");
  EXPECT_TRUE(Exists(PreferenceDirOf("alice") + "/1thumb.webp"));
  // Histories are separate: another user and the login histories are untouched.
  EXPECT_EQ(DesktopExt("bob", 0), "<empty>");
  EXPECT_EQ(LoginExt("logo", 0), "<empty>");
}

TEST_F(HistoryTest, EntriesPlacedByHandAreFoundByAnyExtension) {
  MakeFolders(kLoginDir);
  WriteFile(LoginPath(".logo.index"), "2\n");
  WriteFile(LoginPath("logo2.png"), "x");
  WriteFile(LoginPath("logo1.jpeg"), "x");
  WriteFile(LoginPath("logo1thumb.jpeg"), "x");
  WriteFile(LoginPath("logo0thumb.gif"), "x");   // a thumbnail alone is no entry
  WriteFile(LoginPath("logo12.png"), "x");       // nor is a name of no slot
  WriteFile(LoginPath("background3.png"), "x");  // nor another history's file

  EXPECT_EQ(GetLoginIndexKey("logo"), 2);
  const struct {
    int slot;
    const char* ext;
  } cases[] = {
      {2, ".png"}, {1, ".jpeg"}, {0, "<empty>"}, {3, "<empty>"}, {7, "<empty>"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoginExt("logo", c.slot), c.ext) << "slot " << c.slot;

  const std::string image = scratch + "/a.gif";
  MakeImage(image, 40, 30);
  EXPECT_EQ(AddLogin("logo", image, ".gif"), LoginPath("logo3.gif"));
  EXPECT_EQ(GetLoginIndexKey("logo"), 3);
}

TEST_F(HistoryTest, KeyFilesThatHoldNoSlotCountAsNeverWritten) {
  MakeFolders(PreferenceDirOf("carol"));
  const std::string keyFile = PreferenceDirOf("carol") + "/.wallpaper.index";
  const std::string image = scratch + "/a.jpg";
  MakeImage(image, 40, 30);
  for (const char* text : {"", "8\n", "-1\n", "3 4\n", "x\n", "12\n"}) {
    WriteFile(keyFile, text);
    EXPECT_EQ(GetDesktopIndexKey("carol"), 0) << "'" << text << "'";
    EXPECT_EQ(AddDesktop("carol", image, ".jpg"), PreferenceDirOf("carol") + "/0.jpg")
        << "'" << text << "'";
  }
  WriteFile(keyFile, "6");  // the newline is not needed
  EXPECT_EQ(GetDesktopIndexKey("carol"), 6);
}

TEST_F(HistoryTest, ExtensionLookupsRespectTheCallersBuffer) {
  MakeFolders(kLoginDir);
  WriteFile(LoginPath("logo4.jpeg"), "x");
  const struct {
    int slot;
    int size;
    int result;
    const char* ext;
  } cases[] = {
      {4, 8, 1, ".jpeg"},     {4, 3, 1, ".j"},         {4, 1, 1, ""},
      {4, 0, 0, "untouched"}, {-1, 8, 0, "untouched"}, {8, 8, 0, "untouched"},
  };
  for (const auto& c : cases) {
    char ext[16] = "untouched";
    EXPECT_EQ(GetLoginFileExtByIndex(c.slot, "logo", ext, c.size), c.result)
        << "slot " << c.slot << " size " << c.size;
    EXPECT_STREQ(ext, c.ext) << "slot " << c.slot << " size " << c.size;
  }
}

TEST_F(HistoryTest, OnlyTheTwoLoginKindsAndSafeUserNamesNameAHistory) {
  const std::string image = scratch + "/a.png";
  MakeImage(image, 40, 30);
  for (const char* kind : {"", "wallpaper", "../logo", "Logo", "logo/"}) {
    EXPECT_EQ(AddLogin(kind, image, ".png"), "") << kind;
    EXPECT_EQ(GetLoginIndexKey(kind), 0) << kind;
  }
  EXPECT_EQ(AddLogin("logo", image, ".png"), LoginPath("logo0.png"));
  EXPECT_EQ(GetLoginIndexKey(nullptr), 0);
  for (const char* user : {"", "..", ".hidden", "a/b", "../../etc"}) {
    EXPECT_EQ(AddDesktop(user, image, ".png"), "") << user;
  }
  EXPECT_FALSE(Exists("/usr/vexo/etc/0.png"));
  EXPECT_EQ(Listing("/usr/vexo/preference"), std::vector<std::string>{});
}
