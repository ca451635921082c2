// The state a fresh test gets: folders, web pages, default backgrounds at both
// sizes, the demo share; and that initialising again changes nothing.
#include "module_fixture.h"

#include "state/sandbox.h"
#include "state/state.h"
#include "state/vips_init.h"

#include <sys/stat.h>
#include <vips/vips8>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

using StateTest = ModuleTest;

struct Picture {
  std::string path;
  int width;
  int height;
};

// The default pictures are listed by absolute paths without the state prefix, so they resolve only
// while the state's view is entered; the demo share's pictures are listed by their real place
// under `state`.
std::vector<Picture> ExpectedPictures(const std::string& state) {
  std::vector<Picture> pictures;
  for (const char* name : {"dawn.jpg", "sea.jpg", "forest.jpg"}) {
    pictures.push_back({std::string(kDefaultBackgroundDir) + "/" + name, 1920, 1080});
    pictures.push_back({std::string(kDefaultBackgroundHdDir) + "/" + name, 3840, 2160});
  }
  for (const char* name : {"sea.jpg", "sunset.png", "city.jpg"}) {
    pictures.push_back({state + "/shares/Public/" + name, 1280, 720});
  }
  return pictures;
}

// Every file of the state's /usr, with what changes when it is rewritten.
std::map<std::string, std::string> Snapshot(const std::string& state) {
  // Two snapshots are equal only when no path was added, removed or rewritten. The inode number
  // shows a file replaced by a new one, and the nanosecond time shows one rewritten in place at
  // the same size.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(state + "/usr")) {
    struct stat info;
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    files[entry.path()] = std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                          std::to_string(info.st_mtim.tv_sec) + "." +
                          std::to_string(info.st_mtim.tv_nsec) + ":" +
                          std::to_string(info.st_mode);
  }
  // This file lies outside /usr, so it is compared by its contents, under a key that cannot clash
  // with the paths above, which all begin with the state's.
  files["shares.conf"] = ReadFile(state + "/etc/vexo/shares.conf");
  return files;
}

TEST_F(StateTest, HasTheDefaultPicturesAtTheirSizesAndTellsThemApart) {
  ASSERT_TRUE(InitVips().ok());
  for (const Picture& picture : ExpectedPictures(state)) {
    ASSERT_TRUE(fs::exists(picture.path)) << picture.path;
    vips::VImage image = vips::VImage::new_from_file(picture.path.c_str());
    EXPECT_EQ(image.width(), picture.width) << picture.path;
    EXPECT_EQ(image.height(), picture.height) << picture.path;
  }
  const std::string dir = kDefaultBackgroundDir;
  const char* names[] = {"dawn.jpg", "sea.jpg", "forest.jpg"};
  // Starting `b` at `a + 1` compares each pair once: 0-1, 0-2 and 1-2.
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      vips::VImage first = vips::VImage::new_from_file((dir + "/" + names[a]).c_str());
      vips::VImage second = vips::VImage::new_from_file((dir + "/" + names[b]).c_str());
      // The same picture under two names would give a largest difference of 0. `abs()` is needed
      // because a second picture that is brighter gives negative differences.
      EXPECT_GT((first - second).abs().max(), 60) << names[a] << " and " << names[b];
    }
  }
}

TEST_F(StateTest, HasItsFoldersPagesAndDemoShare) {
  for (const char* dir : {"tmp", "host"}) {
    struct stat info;
    ASSERT_EQ(stat((state + "/" + dir).c_str(), &info), 0) << dir;
    // The mask drops the file type bits and leaves the permissions, which must admit the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
  }
  // Each folder is looked up twice, through the view and at its real place in the state, to show
  // that the view leads to the state and not to a folder of the host.
  for (const char* dir : {"/usr/vexo/etc/login_image", "/usr/vexo/preference", kWebRoot}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_TRUE(fs::is_directory(state + dir)) << dir << " is not in the state";
  }
  EXPECT_EQ(ReadFile(std::string(kWebRoot) + "/index.html"), ReadFile(WEB_DIR "/index.html"));
  EXPECT_EQ(ReadFile("/etc/vexo/shares.conf"),
            "Public\t" + fs::canonical(state).string() + "/shares/Public\t*\n");
  // This comes after the checks that need the view: from here the same absolute paths mean the
  // host's own folders.
  ASSERT_TRUE(LeaveSandbox().ok());
  EXPECT_FALSE(fs::exists("/usr/vexo")) << "the real /usr must stay as it was";
  EXPECT_FALSE(fs::exists("/etc/vexo")) << "the real /etc must stay as it was";
}

TEST_F(StateTest, InitialisingAgainChangesNothingAndRedrawsWhatIsMissing) {
  std::map<std::string, std::string> before = Snapshot(state);
  std::vector<std::string> made;
  Status status = InitState(state, &made);
  ASSERT_TRUE(status.ok()) << status.message();
  // The message is built only when the expectation fails, and then `made` has a first element.
  EXPECT_TRUE(made.empty()) << made.front();
  EXPECT_EQ(Snapshot(state), before);

  std::string removed = std::string(kDefaultBackgroundHdDir) + "/sea.jpg";
  ASSERT_TRUE(fs::remove(removed));
  // Cleared so that the comparison below sees the entries of the next run alone.
  made.clear();
  status = InitState(state, &made);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_TRUE(fs::exists(removed));
  EXPECT_EQ(made, std::vector<std::string>{"picture " + removed + " (3840x2160)"});

  std::string page = std::string(kWebRoot) + "/index.html";
  // A page is restored when its contents differ, not only when it is missing as with the picture
  // above.
  WriteFile(page, "changed");
  made.clear();
  status = InitState(state, &made);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadFile(page), ReadFile(WEB_DIR "/index.html"));
  EXPECT_EQ(made.size(), 1u);
}

// The kernel lists one folder in /proc/self/task for each thread, and `exists()` adds 1 for it.
size_t CountThreads() {
  size_t threads = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) threads += task.exists();
  return threads;
}

class StateThreadsTest : public ModuleTest {
 protected:
  void SetUp() override {
    // Counted before the base set-up, which prepares the state, so that threads left by earlier
    // tests are not blamed on it.
    threadsBefore = CountThreads();
    ModuleTest::SetUp();
  }
  size_t threadsBefore = 0;
};

TEST_F(StateThreadsTest, InitLeavesTheProcessWithOneThread) {
  // Forked workers, and tests that fork, hang in libvips when its threads were
  // started before the fork; drawing the pictures must not start them here.
  if (threadsBefore != 1) GTEST_SKIP() << "an earlier test of this process started threads";
  EXPECT_EQ(CountThreads(), 1u);
}

TEST_F(StateTest, RefusesAStateWhoseViewIsNotEntered) {
  // The fixture has entered the view of `state`, not of this folder. The refusal must come before
  // anything is made in it.
  Status status = InitState(scratch + "/other");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("not entered"), std::string::npos) << status.message();
  EXPECT_FALSE(fs::exists(scratch + "/other/tmp"));
}

}  // namespace
