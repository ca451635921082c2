// The image `list` method: which history a `type` names, the walk from the
// newest entry back to the first gap, and whose wallpapers are shown.
#include "image_api_test.h"
#include "image_selector.h"

#include <unistd.h>

#include <regex>

namespace {

// Uploads images and then compares the `list` answer with the stored paths, the files on disk and
// the source bytes. `UploadMany` returns paths oldest first while the list runs newest first, so
// the tests convert between the two orders. Refused types must give error 4000, whereas a user
// without wallpapers gets an empty array.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

TEST_F(ImageApiTest, ListTypeInAnyLetterCaseNamesItsHistory) {
  Upload("login_logo", Source("a.png"));
  Upload("login_background", Source("b.jpg"));
  Upload("background", Source("c.webp"));

  const std::string loginDir = ImageSelectorUtils::kLoginImageDir;
  // Both login histories share one folder and are told apart by the name prefix; wallpapers have a
  // bare number in the user's own folder. The digit may be anything from 0 to 7 because it names
  // the slot, not the list position.
  const struct {
    const char* type;
    std::string dir;
    const char* namePattern;
  } cases[] = {
      {"LOGIN_LOGO", loginDir, "logo[0-7]\\.png"},
      {"Login_Background", loginDir, "background[0-7]\\.jpg"},
      {"BackGround", PreferenceDir("admin"), "[0-7]\\.webp"},
  };
  for (const auto& c : cases) {
    Json::Value list = List(c.type);
    ASSERT_EQ(list.size(), 1u) << c.type;
    const Json::Value& entry = list[0];
    EXPECT_EQ(entry["index"].asInt(), 0) << c.type;
    EXPECT_TRUE(std::regex_match(entry["filename"].asString(), std::regex(c.namePattern)))
        << c.type << ": " << entry["filename"];
    EXPECT_EQ(entry["path"].asString(), c.dir + "/" + entry["filename"].asString()) << c.type;
    EXPECT_TRUE(Exists(entry["path"].asString())) << c.type;
  }
}

TEST_F(ImageApiTest, ListRefusesAnythingButTheThreeKinds) {
  // A missing type and an empty one are separate rows. `login_logos`, `login` and the name with a
  // trailing space show that the whole name must match, without trimming.
  const struct {
    bool present;
    const char* type;
  } cases[] = {
      {false, ""}, {true, ""}, {true, "logo"}, {true, "wallpaper"},
      {true, "login_logos"}, {true, "login_logo "}, {true, "login"},
  };
  for (const auto& c : cases) {
    Params params;
    if (c.present) params["type"] = c.type;
    ModuleAnswer answer = Image("list", params);
    EXPECT_FALSE(answer.success()) << "'" << c.type << "' present=" << c.present;
    EXPECT_EQ(answer.errorCode(), 4000) << "'" << c.type << "' present=" << c.present;
  }
}

TEST_F(ImageApiTest, ListOfAFullRingIsTheEightNewestNewestFirst) {
  std::vector<std::string> sources;
  std::vector<std::string> stored = UploadMany("login_logo", 9, &sources);

  Json::Value list = List("login_logo");
  ASSERT_EQ(list.size(), 8u);
  for (int position = 0; position < 8; ++position) {
    const Json::Value& entry = list[position];
    // At the other end, position 7 gives `stored[1]`, so the first upload is not expected in the
    // list.
    size_t upload = 8 - position;  // position 0 is the ninth upload
    std::string path = entry["path"].asString();
    EXPECT_EQ(entry["index"].asInt(), position);
    EXPECT_EQ(path, stored[upload]) << "position " << position;
    EXPECT_EQ(entry["filename"].asString(), BaseName(path)) << "position " << position;
    // Paths alone cannot show which upload a slot holds, since `stored[0]` equals `stored[8]`; the
    // bytes can.
    EXPECT_EQ(ReadFile(path), ReadFile(sources[upload])) << "position " << position;
    EXPECT_TRUE(Exists(ThumbOf(path))) << "position " << position;
  }
  // The ninth upload took the slot of the first.
  EXPECT_EQ(stored[0], stored[8]);
}

TEST_F(ImageApiTest, ListStopsAtTheFirstEmptySlot) {
  std::vector<std::string> stored = UploadMany("login_background", 5);
  // Position 2 is the third newest, the third upload.
  ASSERT_EQ(unlink(stored[2].c_str()), 0);
  unlink(ThumbOf(stored[2]).c_str());

  Json::Value list = List("login_background");
  // Of five uploads only `stored[4]` and `stored[3]` are listed: the walk meets the gap at
  // position 2 and ends there.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["path"].asString(), stored[4]);
  EXPECT_EQ(list[1]["path"].asString(), stored[3]);
  EXPECT_EQ(list[1]["index"].asInt(), 1);
  // The older entries are still on disk, just not reachable past the gap.
  EXPECT_TRUE(Exists(stored[1]));
}

TEST_F(ImageApiTest, ListOfWallpapersShowsOnlyTheCallersOwn) {
  // Kept to show that a wallpaper upload leaves the logo history as it was.
  Json::Value logosBefore = List("login_logo");
  ModuleAnswer answer = Upload("background", Source("mine.png"), "admin");
  ASSERT_TRUE(answer.success()) << answer.body;

  Json::Value mine = List("background", "admin");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["path"].asString(), answer.data()["path"].asString());
  EXPECT_EQ(mine[0]["path"].asString(), PreferenceDir("admin") + "/" + mine[0]["filename"].asString());

  Json::Value theirs = List("background", "alice");
  EXPECT_TRUE(theirs.isArray());
  EXPECT_EQ(theirs.size(), 0u);
  EXPECT_EQ(List("login_logo"), logosBefore);
}
