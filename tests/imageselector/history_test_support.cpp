// The shared fixture and helpers of the image history tests, and their main.
#include "history_test_support.h"

#include "base/remove_tree.h"
#include "image_selector.h"
#include "scratch_folder.h"
#include "state/sandbox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kMakeImageFlag = "--make-image";

std::string gRoot;


// A pattern that differs with the seed and does not compress to nothing, so
// that cutting a file short really cuts its pixel data. Pages are stacked, as
// libvips keeps the frames of an animation.
void WritePattern(const std::string& path, int width, int height, int seed, int pages) {
  vips::VImage xy = vips::VImage::xyz(width, height * pages);
  vips::VImage x = xy[0];
  vips::VImage y = xy[1];
  vips::VImage red = (x * (seed % 7 + 1) + y * 3 + seed * 41) % 256;
  vips::VImage green = (x * y + seed * 17) % 256;
  vips::VImage blue = (x * 5 + y * (seed % 5 + 2)) % 256;
  // Bands computed from coordinates are marked black and white: the picture
  // is said to be RGB, or savers would write it as grey.
  vips::VImage image = vips::VImage::bandjoin({red, green, blue})
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (pages > 1) image.set("page-height", height);
  image.write_to_file(path.c_str());
}

int MakeImageNow(const std::string& path, int width, int height, int seed, int pages) {
  if (VIPS_INIT("history_tests") != 0) return 1;
  try {
    WritePattern(path, width, height, seed, pages);
    return 0;
  } catch (const vips::VError&) {
    return 1;
  }
}

// One private view for the whole test process, entered before any thread
// exists: a mount namespace belongs to the threads that enter it, and libvips
// starts threads of its own on the first add, which would stay in an older view.
class PrivateView : public ::testing::Environment {
 public:
  void SetUp() override {
    gRoot = MakeScratchFolder("vexo-imageselector-");
    ASSERT_FALSE(gRoot.empty());
    Status entered = EnterSandbox(gRoot + "/state");
    ASSERT_TRUE(entered.ok()) << entered.message();
  }
  void TearDown() override {
    Status left = LeaveSandbox();
    EXPECT_TRUE(left.ok()) << left.message();
    RemoveTree(gRoot);
  }
};

}  // namespace

// The same binary, started with kMakeImageFlag, makes one image and exits.
int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == kMakeImageFlag) {
    return MakeImageNow(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                        std::atoi(argv[6]));
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new PrivateView);
  return RUN_ALL_TESTS();
}

// Each test starts on an empty /usr/vexo, no settings file, and a scratch
// folder of its own.
void HistoryTest::SetUp() {
  ASSERT_TRUE(InSandbox());
  RemoveTree("/usr/vexo");
  ASSERT_FALSE(Exists("/usr/vexo"));
  unlink(kSettingsFile);
  ASSERT_FALSE(Exists(kSettingsFile));
  static int count = 0;
  scratch = gRoot + "/scratch" + std::to_string(++count);
  ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0) << scratch;
}

void HistoryTest::TearDown() { RemoveTree(scratch); }

std::string HistoryTest::ScratchFile(const std::string& bytes, const std::string& ext) {
  const std::string path = scratch + "/file" + std::to_string(++scratchFiles_) + ext;
  WriteFile(path, bytes);
  return path;
}

void MakeImage(const std::string& path, int width, int height, int seed, int pages) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const std::string s = std::to_string(seed);
    const std::string p = std::to_string(pages);
    execl("/proc/self/exe", "history_tests", kMakeImageFlag, path.c_str(), w.c_str(), h.c_str(),
          s.c_str(), p.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cannot make " << path;
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool SameContents(const std::string& path, const std::string& otherPath) {
  const std::string contents = ReadFile(path);
  return contents != "<missing>" && contents == ReadFile(otherPath);
}

void MakeFolders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (name == "." || name == ".." || stat((dir + "/" + name).c_str(), &info) != 0) continue;
    names.push_back(name + " " + std::to_string(info.st_size));
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string Added(int result, const char* stored, const char* thumb, std::string* thumbPath) {
  if (thumbPath != nullptr) *thumbPath = result ? thumb : "";
  return result ? stored : "";
}

std::string Ext(int result, const char* ext) { return result ? ext : "<empty>"; }

}  // namespace

std::string AddLogin(const std::string& kindWord, const std::string& source, const std::string& ext,
                     std::string* thumbPath) {
  char stored[4096] = {};
  char thumb[4096] = {};
  int result = ImageSelectorUtils::AddLoginHistory(kindWord.c_str(), source.c_str(), ext.c_str(),
                                                   stored, thumb, sizeof stored, sizeof thumb);
  return Added(result, stored, thumb, thumbPath);
}

std::string AddDesktop(const std::string& userName, const std::string& source,
                       const std::string& ext, std::string* thumbPath) {
  char stored[4096] = {};
  char thumb[4096] = {};
  int result = ImageSelectorUtils::AddDesktopHistory(userName, source.c_str(), ext.c_str(), stored,
                                                     thumb, sizeof stored, sizeof thumb);
  return Added(result, stored, thumb, thumbPath);
}

std::string LoginExt(const std::string& kindWord, int slot) {
  char ext[8] = {};
  return Ext(ImageSelectorUtils::GetLoginFileExtByIndex(slot, kindWord.c_str(), ext, sizeof ext),
             ext);
}

std::string DesktopExt(const std::string& userName, int slot) {
  char ext[8] = {};
  return Ext(ImageSelectorUtils::GetDesktopFileExtByIndex(userName, slot, ext, sizeof ext), ext);
}
