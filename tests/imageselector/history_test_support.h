// What the image history tests share: a private view of /etc and /usr, images
// made on demand, and one-line helpers for adds and files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

constexpr const char* kLoginDir = "/usr/vexo/etc/login_image";
constexpr const char* kSettingsFile = "/etc/vexoinfo.conf";

// The test process works in one private view of /etc and /usr on a temporary
// state, entered by main before the first test; each test starts on an empty
// /usr/vexo and without a settings file in it.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new file in scratch holding `bytes`, its name ending in `ext`.
  std::string ScratchFile(const std::string& bytes, const std::string& ext);

  // A folder of the test's own, outside the private view's paths.
  std::string scratch;

 private:
  int scratchFiles_ = 0;
};

// Writes a real image of `width` x `height` to `path`, in the format its
// extension names (.png, .jpg, .gif, .webp, .bmp, .tif...), with a pattern made
// from `seed`; with `pages` above 1, an animation of that many frames of that
// size (GIF, WebP). Made by a fresh process (this binary started again),
// because a child forked after libvips has started threads can hang in it; so
// the process tests keep libvips out of their own process altogether.
void MakeImage(const std::string& path, int width, int height, int seed = 0, int pages = 1);

void WriteFile(const std::string& path, const std::string& contents);
// The whole file, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// True when both files can be read and hold the same bytes.
bool SameContents(const std::string& path, const std::string& otherPath);
void MakeFolders(const std::string& path);
// The names in `dir`, sorted, each with its size: "logo0.png 812".
std::vector<std::string> Listing(const std::string& dir);

// AddLoginHistory with 4096-byte buffers: the stored path, or "" when refused.
std::string AddLogin(const std::string& kindWord, const std::string& source, const std::string& ext,
                     std::string* thumbPath = nullptr);
std::string AddDesktop(const std::string& userName, const std::string& source,
                       const std::string& ext, std::string* thumbPath = nullptr);

// The extension of a slot as the lookups give it, or "<empty>".
std::string LoginExt(const std::string& kindWord, int slot);
std::string DesktopExt(const std::string& userName, int slot);
