// Snapshots recorded after the module's sets, and put back by a restore: the
// look comes back as the login get and the image get show it, sequence numbers
// aside, and the store keeps its last twenty with each image once.
#include "theme_fixture.h"
#include "theme_test_support.h"

#include "theme/snapshot_store.h"
#include "theme/theme_actions.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SetParams = std::map<std::string, std::string>;

struct LookCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // The sets that make the look, in order; "@logo" and "@background" stand
  // for the file names of the look's own uploads. Each look installs both
  // images: a restore puts images back, it never takes one away.
  std::vector<SetParams> sets;
};

// The last two looks take two sets: the first installs the images, the second switches them off or
// hides the background behind a colour. A restore must then bring back images that the page does
// not show.
const LookCase kLooks[] = {
    {"ImagesFromTheHistory",
     {{{"login_title", "Spring sale"}, {"login_style", "dark"}, {"weather_info", "hidden"},
       {"enable_logo_customize", "true"}, {"logo_type", "history"}, {"logo_path", "@logo"},
       {"logo_position", "right"}, {"enable_background_customize", "true"},
       {"background_type", "history"}, {"background_path", "@background"},
       {"background_position", "fill"}, {"background_color", "#123456"}}}},
    {"DefaultBackgroundWithItsHighResolutionCopy",
     {{{"login_title", "Defaults"}, {"enable_logo_customize", "true"}, {"logo_type", "history"},
       {"logo_path", "@logo"}, {"enable_background_customize", "true"},
       {"background_type", "default"}, {"background_path", "sea.jpg"},
       {"background_position", "stretch"}}}},
    {"ImagesInstalledButSwitchedOff",
     {{{"enable_logo_customize", "true"}, {"logo_type", "history"}, {"logo_path", "@logo"},
       {"logo_position", "left"}, {"enable_background_customize", "true"},
       {"background_type", "history"}, {"background_path", "@background"},
       {"background_position", "tile"}},
      {{"enable_logo_customize", "false"}, {"enable_background_customize", "false"},
       {"background_color", "#ABCDEF"}}}},
    {"OnlyTheBackgroundColour",
     {{{"enable_logo_customize", "true"}, {"logo_type", "history"}, {"logo_path", "@logo"},
       {"enable_background_customize", "true"}, {"background_type", "history"},
       {"background_path", "@background"}},
      {{"enable_background_customize", "true"}, {"only_background_color", "true"},
       {"background_color", "#00FF00"}}}},
};

// A look unlike every one above: other images, a default background with its
// own high-resolution copy, every key changed.
const SetParams kOtherLook = {
    {"login_title", "Other"},         {"login_style", "light"},
    {"weather_info", "display"},      {"enable_logo_customize", "true"},
    {"logo_type", "history"},         {"logo_path", "@logo"},
    {"logo_position", "center"},      {"enable_background_customize", "true"},
    {"background_type", "default"},   {"background_path", "forest.jpg"},
    {"background_position", "center"}, {"background_color", "#FFFFFF"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LookCase's namespace.
// Failures then show the look's name in place of a dump of its bytes.
void PrintTo(const LookCase& look, std::ostream* out) { *out << look.name; }

// Works on its own copy, so the constant tables keep their placeholders for the next test. Only a
// value that is exactly a placeholder is replaced.
SetParams WithUploads(SetParams params, const std::string& logo, const std::string& background) {
  for (auto& param : params) {
    if (param.second == "@logo") param.second = logo;
    if (param.second == "@background") param.second = background;
  }
  return params;
}

// What a restore must bring back: the get, and the bytes of every installed image.
struct Shown {
  Json::Value login;
  std::string logo;
  std::string background;
  // Empty when there is no such file, as ReadFile answers "" for a file it cannot read.
  std::string backgroundHd;
};

class RestoreTest : public ThemeTest, public ::testing::WithParamInterface<LookCase> {
 protected:
  Shown Now() {
    // Sequence numbers are removed because a restore installs the images anew and raises them;
    // with them two equal looks would never compare equal. The path under /usr can be read
    // directly, since the test process is inside the private view.
    return {WithoutSequenceNumbers(LoginData()), InstalledImage("login_logo"),
            InstalledImage("login_background"), ReadFile("/usr/vexo/etc/login_background_hd.jpg")};
  }
};

// Makes the look, notes what it shows, covers it with kOtherLook, restores it by its snapshot's id
// and compares.
TEST_P(RestoreTest, BringsTheLookBackThroughTheModule) {
  const std::string logo = Upload("login_logo", 1);
  const std::string background = Upload("login_background", 2, ".jpg", 320, 200);
  // Both uploads are made before the loop, so a look of two sets refers to the same files
  // throughout.
  for (const SetParams& params : GetParam().sets) {
    ASSERT_TRUE(Login("set", WithUploads(params, logo, background)).success());
  }
  // Must be read right after the last set of the look: with two sets there are two snapshots, and
  // only the newer one holds the finished look.
  const int lookId = NewestSnapshot();
  const Shown look = Now();

  // The background name can be empty because kOtherLook has no "@background"; it uses the default
  // forest.jpg.
  ASSERT_TRUE(Login("set", WithUploads(kOtherLook, Upload("login_logo", 3), "")).success());
  // Without a visible difference here, a restore that did nothing would pass the checks below.
  ASSERT_NE(Now().login, look.login);
  // Read with LoginData and not Now(), since the sequence numbers are needed for the comparisons
  // after the restore.
  const Json::Value before = LoginData();
  const Json::ArrayIndex snapshotsBefore = Snapshots().size();

  Json::Value result;
  Status status = Restore(lookId, &result);
  ASSERT_TRUE(status.ok()) << status.message();
  const Shown restored = Now();
  EXPECT_EQ(restored.login, look.login);
  EXPECT_EQ(restored.logo, look.logo);
  EXPECT_EQ(restored.background, look.background);
  // A look without a high-resolution copy has "" here, so a copy left over from kOtherLook's
  // background fails the check.
  EXPECT_EQ(restored.backgroundHd, look.backgroundHd);
  // Installed anew, so that browsers fetch the images again.
  EXPECT_GT(LoginData()["logo_seq"].asInt(), before["logo_seq"].asInt());
  EXPECT_GT(LoginData()["background_seq"].asInt(), before["background_seq"].asInt());
  EXPECT_EQ(result["notes"].size(), 0u) << result["notes"].toStyledString();

  // The restore is one snapshot of its own, of the same images.
  Json::Value snapshots = Snapshots();
  EXPECT_EQ(snapshots.size(), snapshotsBefore + 1);
  EXPECT_EQ(snapshots[0]["cause"], "restore");
  EXPECT_EQ(snapshots[0]["id"], result["snapshot"]);
  Json::Value shown;
  ASSERT_TRUE(ShowSnapshot(state, lookId, &shown).ok());
  // Equal image entries in both snapshots show that the restore recorded the look's own images,
  // not those it replaced.
  EXPECT_EQ(snapshots[0]["images"], shown["images"]);
}

// A test is named like
// Looks/RestoreTest.BringsTheLookBackThroughTheModule/OnlyTheBackgroundColour.
INSTANTIATE_TEST_SUITE_P(Looks, RestoreTest, ::testing::ValuesIn(kLooks),
                         [](const ::testing::TestParamInfo<LookCase>& info) {
                           return info.param.name;
                         });

TEST_F(ThemeTest, ASetRefusedBeforeWritingRecordsNothingAndAFailedOneWhatItLeft) {
  ASSERT_TRUE(Login("set", {{"login_title", "First"}}).success());
  ASSERT_EQ(Snapshots().size(), 1u);

  // The bad style refuses the whole call, valid title included, so the store still holds one
  // snapshot.
  EXPECT_EQ(Login("set", {{"login_title", "Never"}, {"login_style", "purple"}}).errorCode(), 4000);
  EXPECT_EQ(Snapshots().size(), 1u);

  // Every value has a valid form, but no background7.png was uploaded in this test. The set fails
  // only at installing the image, when its keys are already written.
  ModuleAnswer failed = Login("set", {{"login_title", "Kept"},
                                      {"enable_background_customize", "true"},
                                      {"background_type", "history"},
                                      {"background_path", "background7.png"}});
  ASSERT_EQ(failed.errorCode(), 4001);
  Json::Value snapshots = Snapshots();
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0]["login_title"], "Kept");
  Json::Value shown;
  ASSERT_TRUE(ShowSnapshot(state, snapshots[0]["id"].asInt(), &shown).ok());
  // The snapshot records the settings as the failed set left them: customising is on although no
  // image was installed.
  EXPECT_EQ(shown["keys"]["login_background_customize"], "yes");
  EXPECT_EQ(shown["keys"]["login_background_type"], "history");
}

TEST_F(ThemeTest, KeepsTheLastTwentyAndEachImageOnce) {
  // Snapshots 1 and 2 each name a background of their own, which gives the two blobs counted
  // below.
  ASSERT_TRUE(Login("set", {{"enable_background_customize", "true"},
                            {"background_type", "history"},
                            {"background_path", Upload("login_background", 5)}})
                  .success());
  ASSERT_TRUE(Login("set", {{"enable_background_customize", "true"},
                            {"background_type", "history"},
                            {"background_path", Upload("login_background", 6)}})
                  .success());
  // Blobs are named by the SHA-256 of their bytes, so this digest is also the name of the one file
  // expected at the end.
  const std::string kept = Sha256Hex(InstalledImage("login_background"));
  EXPECT_EQ(Blobs().size(), 2u);

  // These sets name no image, so the second background stays installed and each of their snapshots
  // refers to it again. They bring the total to 22.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Login("set", {{"login_title", "Title " + std::to_string(i)},
                              {"enable_background_customize", "true"}})
                    .success());
  }
  Json::Value snapshots = Snapshots();
  ASSERT_EQ(snapshots.size(), 20u);
  for (Json::ArrayIndex i = 0; i < snapshots.size(); ++i) {
    // Newest first: index 0 has id 22 and index 19 has id 3. Ids 1 and 2 were dropped, and ids are
    // not reused.
    EXPECT_EQ(snapshots[i]["id"].asInt(), 22 - static_cast<int>(i));
    EXPECT_EQ(snapshots[i]["images"]["background"]["sha256"], kept);
  }
  // The first background was named by the first snapshot only, now dropped.
  EXPECT_EQ(Blobs(), std::vector<std::string>{kept});
}

TEST_F(ThemeTest, ARecordingThatFailsLeavesTheSetAsItAnswered) {
  // A file in the folder's place makes the recording fail even when the tests run as root, whom
  // missing permissions would not stop.
  WriteFile(SnapshotStoreDirOf(state), "a file where the store's folder belongs");
  ::testing::internal::CaptureStderr();
  // Runs while stderr is captured, since the failed recording shows only in the log and not in the
  // answer.
  ModuleAnswer answer = Login("set", {{"login_title", "Set all the same"}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(Setting("custom_login_title"), "Set all the same");
  EXPECT_NE(log.find("not recorded"), std::string::npos) << log;
}

TEST_F(ThemeTest, ARestoreThatCannotBeAppliedWholeChangesNothing) {
  // Hand-edited values that the login get shows but no set takes.
  SetSetting("login_logo_position", "middle");
  // Succeeds because it does not send the position: a set checks what it is given, while its
  // snapshot records the odd value already in the file.
  ASSERT_TRUE(Login("set", {{"login_title", "Odd"}}).success());
  const int odd = NewestSnapshot();
  // Makes the current look differ from the odd snapshot in title and logo, so a restore that
  // stopped halfway would show in the trees compared below.
  ASSERT_TRUE(Login("set", {{"login_title", "Now"}, {"enable_logo_customize", "true"},
                            {"logo_type", "history"}, {"logo_path", Upload("login_logo", 8)}})
                  .success());
  // Taken after the last set and before both refused restores, so the comparisons at the end cover
  // the two together.
  const auto etc = TreeOf(state + "/etc");
  const auto usr = TreeOf(state + "/usr");
  const auto host = TreeOf(state + "/host");

  Status status = Restore(odd);
  EXPECT_EQ(status.httpStatus(), 400);
  // The message must name the key that prevents the restore, so that a user can find the value at
  // fault.
  EXPECT_NE(status.message().find("login_logo_position"), std::string::npos) << status.message();
  // Only two sets ran in this fresh state, so no snapshot has an id 100 above the first one's.
  EXPECT_EQ(Restore(odd + 100).httpStatus(), 404);
  EXPECT_EQ(TreeOf(state + "/etc"), etc);
  EXPECT_EQ(TreeOf(state + "/usr"), usr);
  EXPECT_EQ(TreeOf(state + "/host"), host);
}

}  // namespace
