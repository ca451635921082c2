// The image `upload` method: where an accepted image is stored, the order of
// the refusals, that a refusal changes no history, and that the host's
// temporary copy is gone after every call.
#include "image_api_test.h"
#include "image_bytes.h"
#include "image_selector.h"
#include "state/sandbox.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace {

// Sends uploads and checks both the answer and what stays on disk. Accepted images must be stored
// unchanged and head their history's list; the refusals show that the extension is judged before
// the logo size limit, and that limit before the content. `RawCall` is used where the client's
// file name differs from the temporary path or the removal of that file is checked; `Upload`
// leaves its source in place, so one source can be sent several times. The constant is one byte
// over the logo limit.
constexpr long long kOverLogoLimit = ImageSelectorUtils::kMaxLoginLogoBytes + 1;

}  // namespace

TEST_F(ImageApiTest, UploadStoresInTheHistoryItsTypeNames) {
  const std::string loginDir = std::string(ImageSelectorUtils::kLoginImageDir) + "/";
  // `.PNG` in the second row shows that the stored suffix follows the client's file name, letter
  // case included, and not the `.png` of the source.
  const struct {
    const char* type;
    const char* fileName;  // as the client names it
    const char* format;    // what the file really is
    const char* listType;
    std::string pathPrefix;
    const char* pathSuffix;
  } cases[] = {
      {"login_logo", "sun.png", ".png", "login_logo", loginDir + "logo", ".png"},
      {"LOGIN_LOGO", "sun.PNG", ".png", "login_logo", loginDir + "logo", ".PNG"},
      {"Login_Background", "sea.jpg", ".jpg", "login_background", loginDir + "background", ".jpg"},
      {"BACKGROUND", "w.webp", ".webp", "background", PreferenceDir("admin") + "/", ".webp"},
  };
  int seed = 0;
  for (const auto& c : cases) {
    ++seed;
    std::string source = Source("source" + std::to_string(seed) + c.format, 400, 300, seed);
    std::string sent = ReadFile(source);
    // The module removes the file it is given, so it gets a copy, and `sent` keeps the bytes for
    // the comparison.
    std::string tmp = ScratchFile("upload.tmp", sent);

    RawAnswer answer = RawCall("upload", {{"type", c.type}}, {{"upload_image", c.fileName, tmp}});
    ASSERT_TRUE(answer.json["success"].asBool()) << c.type << " " << c.fileName << ": "
                                                 << answer.output;
    const Json::Value& data = answer.json["data"];
    std::string path = data["path"].asString();
    // Zero even for the second logo, which goes to another slot: `index` is the position counted
    // from the newest entry, not the slot number.
    EXPECT_EQ(data["index"].asInt(), 0) << c.fileName;
    EXPECT_EQ(path.compare(0, c.pathPrefix.size(), c.pathPrefix), 0) << path;
    EXPECT_EQ(path.substr(path.size() - strlen(c.pathSuffix)), c.pathSuffix) << path;
    EXPECT_EQ(data["filename"].asString(), path.substr(path.rfind('/') + 1)) << path;
    EXPECT_EQ(ReadFile(path), sent) << path;
    EXPECT_FALSE(Exists(tmp)) << c.fileName;
    EXPECT_EQ(List(c.listType)[0]["path"].asString(), path) << c.fileName;
  }
  // The rows `login_logo` and `LOGIN_LOGO` must have landed in one history.
  EXPECT_EQ(List("login_logo").size(), 2u);
}

TEST_F(ImageApiTest, UploadRefusalsChangeNoHistoryAndRemoveTheTemporaryFile) {
  // Gives each history one entry, so the final comparison would notice a replaced or lost entry as
  // well as an added one.
  for (const char* type : {"login_logo", "login_background", "background"}) {
    ASSERT_TRUE(Upload(type, Source("first.png")).success()) << type;
  }
  auto histories = [this] {
    return std::vector<Json::Value>{List("login_logo"), List("login_background"),
                                    List("background")};
  };
  const std::vector<Json::Value> before = histories();

  const std::string image = ReadFile(Source("image.png", 64, 48, 3));
  const std::string html = "<!DOCTYPE html><html><body>not an image</body></html>\n";
  const std::string big(static_cast<size_t>(kOverLogoLimit), 'x');
  // 35 bytes that declare a frame of 32792 x 65296 pixels.
  const std::string gifBomb = GifBytes(1, 1, {{0, 0, 32792, 65296}});
  const std::string png = ReadFile(Source("whole.png", 64, 48, 4));
  // The IEND chunk carries no data: 4 bytes of length, 4 of type and 4 of checksum make the 12.
  const std::string pngWithoutEnd = png.substr(0, png.size() - 12);  // no IEND chunk
  const std::string gif = ReadFile(Source("whole.gif", 64, 48, 4));
  const std::string gifWithoutEnd = gif.substr(0, gif.size() - 1);  // no trailer
  // The code tells which check refused the file: 4000 the type, 4002 the extension, 4003 the logo
  // size, 4001 the content. `big` is both too large and not an image, so its code shows which
  // check came first. `contents` refers to the strings above, which have to outlive the table.
  const struct {
    const char* type;  // null: no type parameter
    const char* fileName;
    const std::string& contents;
    int code;
  } cases[] = {
      {nullptr, "a.png", image, 4000},
      {"logo", "a.png", image, 4000},
      {"", "a.png", image, 4000},
      {"login_logo", "a.txt", image, 4002},
      {"login_logo", "no_extension", image, 4002},
      {"login_logo", "a.tar.gz", image, 4002},
      {"login_logo", "a.png.", image, 4002},
      {"login_logo", "big.txt", big, 4002},  // the type is refused before the size is looked at
      {"login_logo", "big.png", big, 4003},
      {"LOGIN_LOGO", "big.png", big, 4003},
      {"login_background", "big.png", big, 4001},  // no size check, but not an image either
      {"login_logo", "x.png", html, 4001},
      {"login_background", "x.png", html, 4001},
      {"background", "x.png", html, 4001},
      {"background", "bomb.gif", gifBomb, 4001},
      {"login_logo", "bomb.gif", gifBomb, 4001},
      {"login_background", "cut.png", pngWithoutEnd, 4001},
      {"background", "cut.gif", gifWithoutEnd, 4001},
  };
  for (const auto& c : cases) {
    std::string label = std::string(c.type != nullptr ? c.type : "(no type)") + " " + c.fileName;
    Params params;
    if (c.type != nullptr) params["type"] = c.type;
    // Written afresh for each row, because the previous call removed it.
    std::string tmp = ScratchFile("upload.tmp", c.contents);

    RawAnswer answer = RawCall("upload", params, {{"upload_image", c.fileName, tmp}});
    EXPECT_FALSE(answer.json["success"].asBool()) << label << ": " << answer.output;
    EXPECT_EQ(answer.json["error"]["code"].asInt(), c.code) << label;
    EXPECT_FALSE(Exists(tmp)) << label;
  }
  EXPECT_EQ(histories(), before);
}

TEST_F(ImageApiTest, UploadIsHeldToThePixelLimitOfTheSettingsFile) {
  const std::string source = Source("photo.jpg", 400, 300, 6);
  // The limit is inclusive: 119999 must refuse a 400 x 300 image and 120000 must accept it.
  SetSetting(ImageSelectorUtils::kMaxImagePixelsKey, std::to_string(400 * 300 - 1));
  for (const char* type : {"login_logo", "login_background", "background"}) {
    ModuleAnswer answer = Upload(type, source);
    EXPECT_EQ(answer.errorCode(), 4001) << type << ": " << answer.body;
  }
  SetSetting(ImageSelectorUtils::kMaxImagePixelsKey, std::to_string(400 * 300));
  for (const char* type : {"login_logo", "login_background", "background"}) {
    ModuleAnswer answer = Upload(type, source);
    EXPECT_TRUE(answer.success()) << type << ": " << answer.body;
  }
}

TEST_F(ImageApiTest, UploadWithoutAFileIsARefusedType) {
  RawAnswer answer = RawCall("upload", {{"type", "login_background"}});
  EXPECT_FALSE(answer.json["success"].asBool()) << answer.output;
  EXPECT_EQ(answer.json["error"]["code"].asInt(), 4002);
}

TEST_F(ImageApiTest, UploadOfABackgroundIsNotHeldToTheLogoSizeLimit) {
  // A real PNG padded past the logo limit after its end chunk: decoders stop at
  // the end chunk, so it is still an image.
  std::string png = ReadFile(Source("padded.png", 400, 300, 5));
  // The padding alone is over the limit, so the PNG's own size does not matter.
  png.append(static_cast<size_t>(kOverLogoLimit), '\0');
  std::string padded = ScratchFile("large.png", png);

  ModuleAnswer logo = Upload("login_logo", padded);
  EXPECT_EQ(logo.errorCode(), 4003) << logo.body;
  for (const char* type : {"login_background", "background"}) {
    ModuleAnswer answer = Upload(type, padded);
    EXPECT_TRUE(answer.success()) << type << ": " << answer.body;
  }
}

// Each upload runs in a process of its own, started fresh: libvips keeps worker
// threads, so a plain fork of this process could not use it. The programs see
// this test's view of the file system, hence the state "/".
TEST_F(ImageApiTest, ConcurrentUploadsToOneHistoryBothLand) {
  ASSERT_TRUE(InSandbox()) << "the state / would be the machine's own /usr";
  const std::vector<std::string> sources = {Source("left.png", 400, 300, 11),
                                            Source("right.png", 400, 300, 12)};
  // Both children are started before either is waited for, so that the two uploads can overlap.
  std::vector<pid_t> children;
  for (const std::string& source : sources) {
    std::string file = "upload_image=" + source;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Keeps the program's answer out of the test's own output.
      freopen("/dev/null", "w", stdout);
      execl(VEXO_WEBAPI_PATH, "vexo-webapi", "call", "--state", "/", "VEXO.Core.Theme.Image", "1",
            "upload", "type=login_logo", "--file", file.c_str(), static_cast<char*>(nullptr));
      // Reached only when `execl` fails. `_exit` skips the exit handlers and stdio buffers
      // inherited from the test process, and 127 fails the status check below.
      _exit(127);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " " << status;
  }

  Json::Value list = List("login_logo");
  ASSERT_EQ(list.size(), 2u);
  // Which upload lands first is not fixed, so the contents are compared as a set. Had one
  // overwritten the other, a source would be missing from it.
  std::set<std::string> stored;
  for (const Json::Value& entry : list) {
    EXPECT_TRUE(Exists(ThumbOf(entry["path"].asString())));
    stored.insert(ReadFile(entry["path"].asString()));
  }
  EXPECT_EQ(stored, (std::set<std::string>{ReadFile(sources[0]), ReadFile(sources[1])}));
}
