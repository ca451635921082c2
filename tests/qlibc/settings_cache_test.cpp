// The bytes of a call: reads inside a host's bracket come from one read of the
// file (or one look for a missing one), a write through the library is seen by
// the next read, and a change made by anyone else is seen from the next call on,
// though the next call may use the bytes that this one read.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "settings_cache.h"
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

// Bytes kept by one call serve the next only while their file is untouched.
// Waits until `files` last changed long enough ago for their kept bytes to be
// used by a later call at all.
void WaitUntilSettled(const std::vector<std::string>& files) {
  time_t newest = 0;
  for (const std::string& file : files) {
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    newest = std::max(newest, st.st_ctim.tv_sec);
  }
  timespec now;
  while (clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec <= newest + qlibc::kSettleSeconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Rewrites `file` with `text` and gives it back the access and change times
// that it had, as `cp -p` would: only the change time tells then.
void RewriteKeepingTimes(const std::string& file, const std::string& text) {
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  std::ofstream(file, std::ios::trunc) << text;
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(CallCacheTest, AnyChangeAfterASettledReadSeenByTheNextCall) {
  // Each change leaves the size and the modification time as they were.
  const std::string inPlace = dir_ + "/in-place.conf", renamed = dir_ + "/renamed.conf",
                    removed = dir_ + "/removed.conf", created = dir_ + "/created.conf";
  for (const std::string& file : {inPlace, renamed, removed}) std::ofstream(file) << "k=\"aaaa\"\n";
  WaitUntilSettled({inPlace, renamed, removed});
  QLIBCCallCacheBegin();
  for (const std::string& file : {inPlace, renamed, removed}) EXPECT_EQ(GetFrom(file, "k"), "aaaa");
  EXPECT_EQ(GetFrom(created, "k"), "<absent>");
  QLIBCCallCacheEnd();

  RewriteKeepingTimes(inPlace, "k=\"bbbb\"\n");
  std::ofstream(renamed + ".new") << "k=\"aaaa\"\n";
  RewriteKeepingTimes(renamed + ".new", "k=\"bbbb\"\n");
  ASSERT_EQ(std::rename((renamed + ".new").c_str(), renamed.c_str()), 0);
  ASSERT_EQ(std::remove(removed.c_str()), 0);
  std::ofstream(created) << "k=\"bbbb\"\n";

  QLIBCCallCacheBegin();
  EXPECT_EQ(GetFrom(inPlace, "k"), "bbbb");
  EXPECT_EQ(GetFrom(renamed, "k"), "bbbb");
  EXPECT_EQ(GetFrom(removed, "k"), "<absent>");
  EXPECT_EQ(GetFrom(created, "k"), "bbbb");
}

TEST_F(CallCacheTest, BytesServeTheNextCallOnlyOnceTheFileHasSettled) {
  // Changed just before it was read: a change after the read might fall in the
  // same tick of the file times and leave its stamp as it was.
  WriteFile("k=\"aaaa\"\n");
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("k"), "aaaa");
  QLIBCCallCacheEnd();
  QLIBCCallCacheBegin();
  EXPECT_EQ(qlibc::CachedFile(file_.c_str()), nullptr);
  QLIBCCallCacheEnd();

  WaitUntilSettled({file_});
  QLIBCCallCacheBegin();
  EXPECT_EQ(Get("k"), "aaaa");
  QLIBCCallCacheEnd();
  QLIBCCallCacheBegin();
  EXPECT_NE(qlibc::CachedFile(file_.c_str()), nullptr) << "an unchanged file is not read again";
  EXPECT_EQ(Get("k"), "aaaa");
}

}  // namespace
