// The image `get` method: history entries by position, thumbnails, the installed
// login images and the current wallpaper, and the bare 404 answer.
#include "image_api_test.h"

#include "syslog_capture.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

namespace {

// Checks that a download matches, byte for byte, the file it should come from, for both ways of
// asking: with `index` the answer is a history entry or its thumbnail, without it the installed
// login image or the user's current wallpaper. Tests fill a history through `Upload`, or write
// files and settings directly, then compare the body with the file on disk. Some tables carry
// state from row to row, so their row order matters. `RawCall` replaces `Image` where the complete
// output has to be checked.
std::string ContentType(const ModuleAnswer& answer) {
  std::string::size_type start = answer.headers.find("Content-Type: ");
  if (start == std::string::npos) return "<none>";
  start += 14;
  return answer.headers.substr(start, answer.headers.find_first_of("\r\n", start) - start);
}

}  // namespace

TEST_F(ImageApiTest, GetSendsTheEntryAtEachPositionOfAWrappedRing) {
  // With eight slots, uploads 9 to 11 overwrite the slots of the first three, so position 0 is
  // upload 11 and position 7 is upload 4. Reading by position has to cross the wrap point.
  UploadMany("login_logo", 11);
  Json::Value list = List("login_logo");
  ASSERT_EQ(list.size(), 8u);
  for (int position = 0; position < 8; ++position) {
    std::string path = list[position]["path"].asString();
    std::string index = std::to_string(position);
    ModuleAnswer image = Image("get", {{"type", "login_logo"}, {"index", index}});
    EXPECT_EQ(image.status, 200) << "position " << position;
    EXPECT_EQ(image.body, ReadFile(path)) << "position " << position;

    ModuleAnswer thumb =
        Image("get", {{"type", "login_logo"}, {"index", index}, {"is_thumbnail", "true"}});
    EXPECT_EQ(thumb.body, ReadFile(ThumbOf(path))) << "position " << position;
    // Guards against the fallback: a missing thumbnail is answered with the full image, which must
    // not pass for a thumbnail here.
    EXPECT_NE(thumb.body, image.body) << "position " << position;
  }
}

TEST_F(ImageApiTest, GetThumbnailFitsWithinItsSizeAndNeverGrowsTheImage) {
  // 400 x 300, 1000 x 200 and 200 x 900 have a side over 320, so their longer side must come out
  // as exactly 320. 320 x 320 sits on the limit and 100 x 80 below it; these two are only held to
  // not growing.
  const struct {
    int width, height;
  } cases[] = {{400, 300}, {1000, 200}, {200, 900}, {320, 320}, {100, 80}};
  for (const auto& c : cases) {
    std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
    ModuleAnswer upload = Upload("login_background", Source(label + ".png", c.width, c.height));
    ASSERT_TRUE(upload.success()) << label << ": " << upload.body;

    ModuleAnswer thumb =
        Image("get", {{"type", "login_background"}, {"index", "0"}, {"is_thumbnail", "1"}});
    ASSERT_EQ(thumb.status, 200) << label;
    auto [width, height] = ImageSize(thumb.body);
    // `ImageSize` gives {0, 0} for bytes that do not decode, which would satisfy the upper bounds
    // below.
    EXPECT_GT(width, 0) << label;
    EXPECT_LE(std::max(width, height), 320) << label;
    EXPECT_LE(width, c.width) << label;
    EXPECT_LE(height, c.height) << label;
    if (std::max(c.width, c.height) > 320) {
      EXPECT_EQ(std::max(width, height), 320) << label;
    }
  }
}

TEST_F(ImageApiTest, GetThumbnailFallsBackToTheImageWhenItIsGone) {
  ModuleAnswer upload = Upload("background", Source("w.jpg"));
  ASSERT_TRUE(upload.success()) << upload.body;
  std::string path = upload.data()["path"].asString();
  ASSERT_EQ(unlink(ThumbOf(path).c_str()), 0);

  const Params cases[] = {
      {{"type", "background"}, {"index", "0"}, {"is_thumbnail", "true"}},
      {{"type", "background"}, {"index", "0"}, {"is_thumbnail", "false"}},
      // A flag the host cannot read counts as false rather than refusing the call.
      {{"type", "background"}, {"index", "0"}, {"is_thumbnail", "maybe"}},
  };
  for (const Params& params : cases) {
    ModuleAnswer answer = Image("get", params);
    EXPECT_EQ(answer.status, 200) << params.at("is_thumbnail");
    EXPECT_EQ(answer.body, ReadFile(path)) << params.at("is_thumbnail");
  }
}

TEST_F(ImageApiTest, GetWithoutIndexSendsTheInstalledLoginImage) {
  ASSERT_EQ(Setting("login_logo_ext"), "<absent>");
  // The first row needs `login_logo_ext` to be absent and expects `.jpg`. Settings made by later
  // rows stay in place, so that row cannot move down.
  const struct {
    const char* type;
    const char* key;
    const char* ext;  // null: leave the key as it is
    const char* file;
  } cases[] = {
      {"login_logo", "login_logo_ext", nullptr, "/usr/vexo/etc/login_logo.jpg"},
      {"login_logo", "login_logo_ext", ".png", "/usr/vexo/etc/login_logo.png"},
      {"LOGIN_LOGO", "login_logo_ext", ".abcdef", "/usr/vexo/etc/login_logo.abcdef"},
      {"login_background", "login_background_ext", ".webp", "/usr/vexo/etc/login_background.webp"},
  };
  int seed = 0;
  for (const auto& c : cases) {
    if (c.ext != nullptr) SetSetting(c.key, c.ext);
    // The text differs in each row, so an answer taken from a file left by an earlier row would
    // not match. It is not image data either: the file is expected to go out as it is.
    WriteFile(c.file, "installed image " + std::to_string(++seed));
    // Without an index the thumbnail flag has nothing to choose from.
    for (const char* thumbnail : {"false", "true"}) {
      ModuleAnswer answer = Image("get", {{"type", c.type}, {"is_thumbnail", thumbnail}});
      EXPECT_EQ(answer.status, 200) << c.file << " thumbnail " << thumbnail;
      EXPECT_EQ(answer.body, ReadFile(c.file)) << c.file << " thumbnail " << thumbnail;
    }
  }
}

// Whatever extension the login set installs an image under, the image get
// without an index finds that file.
TEST_F(ImageApiTest, GetWithoutIndexFindsWhatTheLoginSetInstalled) {
  const struct {
    const char* type;
    const char* name;  // a file of the login history folder
  } cases[] = {
      {"login_logo", "a.png"},
      {"login_logo", "z.abcdefg"},
      {"login_background", "z.abcdefghijklmnopqrst"},
      {"login_background", "noextension"},
  };
  for (const auto& c : cases) {
    const bool background = std::string(c.type) == "login_background";
    // The type without `login_`. It builds parameter names such as `background_type` and
    // `background_path` as well as the setting `login_background_ext`.
    const std::string prefix = background ? "background" : "logo";
    const std::string contents = std::string("history file ") + c.name;
    WriteFile(std::string("/usr/vexo/etc/login_image/") + c.name, contents);
    ModuleAnswer set = Call("VEXO.Core.Theme.Login", "set",
                            {{"enable_" + prefix + "_customize", "true"},
                             {prefix + "_type", "history"},
                             {prefix + "_path", c.name}});
    ASSERT_TRUE(set.success()) << c.name << ": " << set.body;
    ModuleAnswer answer = Image("get", {{"type", c.type}});
    EXPECT_EQ(answer.status, 200) << c.name << " as " << Setting("login_" + prefix + "_ext");
    EXPECT_EQ(answer.body, contents) << c.name;
  }
}

TEST_F(ImageApiTest, GetWithoutIndexSendsTheCurrentWallpaperTypedByTheNewestEntry) {
  std::string dir = PreferenceDir("admin");
  // The result is not checked, so a folder that already exists is fine.
  mkdir(dir.c_str(), 0755);
  std::string wallpaper = dir + "/wallpaper";
  MakeImage(scratch + "/current.png", 50, 40, 7);
  WriteFile(wallpaper, ReadFile(scratch + "/current.png"));

  // The wallpaper's bytes are the same PNG in every row, yet the expected type follows the newest
  // history entry, with `image/jpeg` when there is none. The empty-history row has to come first,
  // as each later row adds an entry.
  const struct {
    const char* upload;  // null: the history is still empty
    const char* contentType;
  } cases[] = {
      {nullptr, "image/jpeg"},
      {"w.png", "image/png"},
      {"w.gif", "image/gif"},
      {"w.webp", "image/webp"},
  };
  for (const auto& c : cases) {
    std::string label = c.upload != nullptr ? c.upload : "(none)";
    if (c.upload != nullptr) {
      ASSERT_TRUE(Upload("background", Source(c.upload)).success()) << label;
    }
    ModuleAnswer answer = Image("get", {{"type", "background"}, {"is_thumbnail", "true"}});
    EXPECT_EQ(answer.status, 200) << label;
    EXPECT_EQ(ContentType(answer), c.contentType) << label;
    EXPECT_EQ(answer.body, ReadFile(wallpaper)) << label;
  }
}

TEST_F(ImageApiTest, GetAnswersABare404WhenThereIsNothingToSend) {
  // This entry takes position 0, the position a bad index would reach if it were read as 0: `x` by
  // a lenient parse, or 4294967296 (2^32) cut to 32 bits. With an empty history those rows would
  // get their 404 for another reason.
  ASSERT_TRUE(Upload("login_logo", Source("one.png")).success());
  ASSERT_TRUE(Upload("background", Source("mine.png"), "admin").success());
  SetSetting("login_background_ext", ".gif");
  unlink("/usr/vexo/etc/login_background.gif");
  const std::string noWallpaper = PreferenceDir("admin") + "/wallpaper";
  unlink(noWallpaper.c_str());

  const struct {
    const char* why;
    Params params;
    const char* user;
    std::string missingFile;  // the path the module logs; empty: nothing logged
  } cases[] = {
      {"index past the ring", {{"type", "login_logo"}, {"index", "8"}}, "admin", ""},
      {"negative index", {{"type", "login_logo"}, {"index", "-1"}}, "admin", ""},
      {"index not a number", {{"type", "login_logo"}, {"index", "x"}}, "admin", ""},
      {"huge index", {{"type", "login_logo"}, {"index", "4294967296"}}, "admin", ""},
      {"empty slot", {{"type", "login_logo"}, {"index", "1"}, {"is_thumbnail", "true"}}, "admin", ""},
      {"empty history", {{"type", "login_background"}, {"index", "0"}}, "admin", ""},
      {"installed image missing", {{"type", "login_background"}}, "admin",
       "/usr/vexo/etc/login_background.gif"},
      {"no type", {{"index", "0"}}, "admin", ""},
      {"unknown type", {{"type", "logo"}, {"index", "0"}}, "admin", ""},
      {"another user's wallpaper", {{"type", "background"}, {"index", "0"}}, "alice", ""},
      {"no current wallpaper", {{"type", "background"}}, "admin", noWallpaper},
  };
  for (const auto& c : cases) {
    // Drops the lines logged by the setup and by earlier rows.
    TakeLogLines();
    RawAnswer answer = RawCall("get", c.params, {}, c.user);
    EXPECT_EQ(answer.output, kNotFound) << c.why;
    EXPECT_EQ(answer.status, 404) << c.why;

    std::vector<std::string> logged;
    for (const LogLine& line : TakeLogLines()) {
      if (line.text.rfind("VEXO.Core.Theme.Image:", 0) == 0) {
        EXPECT_EQ(line.priority, LOG_ERR) << c.why;
        logged.push_back(line.text);
      }
    }
    if (c.missingFile.empty()) {
      // `logged.front()` is evaluated only when the check fails, that is, when `logged` has an
      // element.
      EXPECT_TRUE(logged.empty()) << c.why << ": " << logged.front();
      continue;
    }
    ASSERT_EQ(logged.size(), 1u) << c.why;
    EXPECT_TRUE(std::regex_match(logged[0], std::regex("VEXO\\.Core\\.Theme\\.Image:[0-9]+ "
                                                       "File not exists! \\[(.*)\\]")))
        << c.why << ": " << logged[0];
    // The pattern above accepts any path; this compares the path itself, starting at the first
    // bracket.
    EXPECT_EQ(logged[0].substr(logged[0].find('[')), "[" + c.missingFile + "]") << c.why;
  }
}

TEST_F(ImageApiTest, GetOfAnEntryWritesTheDownloadAndNothingElse) {
  ModuleAnswer upload = Upload("login_logo", Source("one.png"));
  ASSERT_TRUE(upload.success()) << upload.body;
  std::string bytes = ReadFile(upload.data()["path"].asString());

  RawAnswer answer = RawCall("get", {{"type", "login_logo"}, {"index", "0"}});
  EXPECT_EQ(answer.status, 200);
  std::string::size_type end = answer.output.find("\r\n\r\n");
  // Has to stop the test: with `npos`, `end + 4` would wrap round to 3.
  ASSERT_NE(end, std::string::npos) << answer.output;
  // Everything after the blank line must be the file, so even one stray byte written after the
  // download fails here.
  EXPECT_EQ(answer.output.substr(end + 4), bytes);
  EXPECT_EQ(answer.output.find("Status:"), std::string::npos);
}
