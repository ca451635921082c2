// The bytes of a call: reads inside a host's bracket come from one read of the
// file (or one look for a missing one), a write through the library is seen by
// the next read, and a change made by anyone else is seen from the next call on.
#include <thread>

#include "settings_fixture.h"

namespace {

class CallCacheTest : public SettingsTest {
 protected:
  void TearDown() override {
    QLIBCCallCacheEnd();
    SettingsTest::TearDown();
  }
  std::string GetFrom(const std::string& file, const std::string& key) const {
    char value[256];
    int rc = QLIBCFileGetKeyValue(file.c_str(), key.c_str(), value, sizeof value, 0);
    return rc > 0 ? std::string(value) : rc == 0 ? "<absent>" : "<error>";
  }
};

TEST_F(CallCacheTest, ChangeOnDiskSeenFromTheNextCall) {
  WriteFile("title=\"old\"\nstyle=\"dark\"\n");
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("title"), "old");
  // Changed by something other than the library, half-way through the call.
  WriteFile("title=\"new\"\nstyle=\"light\"\n");
  EXPECT_EQ(Get("style"), "dark") << "a call sees the file as it first read it";
  QLIBCCallCacheEnd();
  EXPECT_EQ(Get("title"), "new") << "outside a call every read goes to the file";

  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("style"), "light");
  WriteFile("style=\"third\"\n");
  // A host that begins the next call without ending this one still reads anew.
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("style"), "third");
}

TEST_F(CallCacheTest, WriteThroughTheLibrarySeenByTheNextRead) {
  const std::string other = dir_ + "/other.conf";
  std::ofstream(other) << "seq=\"1\"\n";
  WriteFile("seq=\"4\"\n");
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("seq"), "4");
  EXPECT_EQ(GetFrom(other, "seq"), "1");
  // Read, change, read again: as the module numbers an installed image.
  ASSERT_EQ(Set("seq", "5"), 0);
  EXPECT_EQ(Get("seq"), "5");
  ASSERT_EQ(Set("added", "yes"), 0);
  EXPECT_EQ(Get("added"), "yes");
  EXPECT_EQ(Get("seq"), "5");
  // The same file by another spelling of its path is not stale either.
  ASSERT_EQ(QLIBCFileSetKeyValue((dir_ + "/./other.conf").c_str(), "seq", "2"), 0);
  EXPECT_EQ(GetFrom(other, "seq"), "2");
}

TEST_F(CallCacheTest, FilesKeptApart) {
  const int kFiles = 7;  // more than are kept, so some are read each time
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(dir_ + "/f" + std::to_string(i)) << "n=\"" << i << "\"\nshared=\"" << i * 10 << "\"\n";
  }
  QLIBCCallCacheBegin();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      std::string file = dir_ + "/f" + std::to_string(i);
      EXPECT_EQ(GetFrom(file, "n"), std::to_string(i)) << file << " round " << round;
      EXPECT_EQ(GetFrom(file, "shared"), std::to_string(i * 10)) << file << " round " << round;
    }
  }
}

TEST_F(CallCacheTest, MissingFileKeptAsMissingUntilTheNextCallOrAWrite) {
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("late"), "<absent>");
  WriteFile("late=\"here\"\nother=\"x\"\n");
  EXPECT_EQ(Get("other"), "<absent>") << "a call sees the file as it first looked for it";
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("late"), "here");

  const std::string absent = dir_ + "/absent.conf";
  QLIBCCallCacheBegin();
  EXPECT_EQ(GetFrom(absent, "k"), "<absent>");
  ASSERT_EQ(QLIBCFileSetKeyValue(absent.c_str(), "k", "made"), 0);
  EXPECT_EQ(GetFrom(absent, "k"), "made") << "a write through the library is seen at once";
}

TEST_F(CallCacheTest, ACallOnOneThreadLeavesOtherThreadsReadingTheFile) {
  WriteFile("k=\"before\"\n");
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("k"), "before");
  WriteFile("k=\"after\"\n");
  std::string seenElsewhere;
  std::thread([&] { seenElsewhere = Get("k"); }).join();
  EXPECT_EQ(seenElsewhere, "after");
  EXPECT_EQ(Get("k"), "before");
}

}  // namespace
