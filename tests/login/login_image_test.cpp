// Installing a login logo or background from the history, the defaults or a
// shared folder: the files, links and keys it leaves, and what a failure leaves.
#include "login_files.h"
#include "support/module_fixture.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Path(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Sends set requests through the login method and then looks at three places that have to agree:
// the copy in kEtc, the link to it in kWebRoot, and the settings keys.
class LoginImageTest : public ModuleTest {
 protected:
  // Only returns the answer, so the same helper serves the tests that expect success and those
  // that expect an error code.
  ModuleAnswer SetLogo(const std::string& type, const std::string& path) {
    return Login("set", {{"enable_logo_customize", "true"}, {"logo_type", type}, {"logo_path", path}});
  }
  ModuleAnswer SetBackground(const std::string& type, const std::string& path) {
    return Login("set", {{"enable_background_customize", "true"},
                         {"background_type", type},
                         {"background_path", path}});
  }
  // A history entry with known contents (the history source only copies bytes).
  std::string AddHistoryFile(const std::string& name) {
    // The name is part of the contents, so a copy tells which entry it was made from.
    std::string contents = "image bytes of " + name;
    PutFile(Path(kHistory, name), contents);
    return contents;
  }
  // Checks the copy in the installed folder and its link in the web root.
  void ExpectInstalled(const std::string& fileName, const std::string& contents) {
    const std::string copy = Path(kEtc, fileName);
    // ReadFile would follow a link and still find the right bytes, so the copy is first checked to
    // be a file of its own.
    EXPECT_TRUE(IsRegularFile(copy)) << copy;
    EXPECT_EQ(ReadFile(copy), contents) << copy;
    EXPECT_EQ(LinkTarget(Path(kWebRoot, fileName)), copy) << fileName;
  }
  void ExpectGone(const std::string& fileName) {
    // Exists does not follow links, so a link left dangling in the web root after its file was
    // removed is caught here.
    EXPECT_FALSE(Exists(Path(kEtc, fileName))) << fileName;
    EXPECT_FALSE(Exists(Path(kWebRoot, fileName))) << fileName;
  }
  // Points a share "Pics" at a folder of the test's own and returns that folder.
  std::string MakeShare() {
    const std::string folder = scratch + "/pics";
    fs::create_directories(folder);
    // The file is replaced, so "Pics" is the only share the test has. The fields are separated by
    // tabs.
    PutFile("/etc/vexo/shares.conf", "Pics\t" + folder + "\t*\n");
    return folder;
  }
};

TEST_F(LoginImageTest, FirstLogoFromTheHistory) {
  const std::string contents = AddHistoryFile("logo3.png");
  // The starting number is read rather than assumed, and the test checks only that it goes up by
  // one.
  const int seqBefore = Login("get").data()["logo_seq"].asInt();
  ASSERT_TRUE(SetLogo("history", "logo3.png").success());
  ExpectInstalled("login_logo.png", contents);
  EXPECT_EQ(Setting("login_logo_ext"), ".png");
  EXPECT_EQ(Setting("login_logo_seq"), std::to_string(seqBefore + 1));
  // The request says "true", but the settings file holds "yes", the spelling that the get method
  // reads as on.
  EXPECT_EQ(Setting("login_logo_customize"), "yes");
  EXPECT_EQ(Login("get").data()["logo_seq"].asInt(), seqBefore + 1);
  // Installing copies the entry and does not move it out of the history.
  EXPECT_TRUE(IsRegularFile(Path(kHistory, "logo3.png")));
}

TEST_F(LoginImageTest, TheExtensionComesFromTheLastDotOfTheName) {
  struct Case {
    bool background;
    const char* name;
    const char* ext;
  };
  // A name without a dot, or with nothing after its last dot, counts as ".jpg". Case is kept, so
  // "Sun.PNG" installs as login_background.PNG. A long extension is cut to 15 characters, the dot
  // and 14 letters, in both the file name and the stored key.
  const Case cases[] = {
      {false, "plain", ".jpg"},
      {false, "ends.", ".jpg"},
      {false, "photo.tar.gz", ".gz"},
      {true, "Sun.PNG", ".PNG"},
      {false, "long.abcdefghijklmnopqrst", ".abcdefghijklmn"},
  };
  for (const Case& c : cases) {
    const std::string contents = AddHistoryFile(c.name);
    ModuleAnswer answer = c.background ? SetBackground("history", c.name) : SetLogo("history", c.name);
    const std::string base = c.background ? "login_background" : "login_logo";
    ASSERT_TRUE(answer.success()) << c.name << answer.body;
    ExpectInstalled(base + c.ext, contents);
    EXPECT_EQ(Setting(base + "_ext"), c.ext) << c.name;
  }
}

TEST_F(LoginImageTest, ANewLogoReplacesTheOldOneOfAnotherExtension) {
  AddHistoryFile("logo1.png");
  const std::string jpg = AddHistoryFile("logo2.jpg");
  ASSERT_TRUE(SetLogo("history", "logo1.png").success());
  // The type is matched without regard to case.
  ASSERT_TRUE(SetLogo("HISTORY", "logo2.jpg").success());
  // The new file has another name and so does not overwrite the old one; the old copy and its link
  // have to be removed separately.
  ExpectGone("login_logo.png");
  ExpectInstalled("login_logo.jpg", jpg);
  EXPECT_EQ(Setting("login_logo_ext"), ".jpg");
  EXPECT_EQ(Setting("login_logo_seq"), "2");
}

TEST_F(LoginImageTest, ADefaultBackgroundBringsItsHighResolutionVersion) {
  PutFile(Path(kDefaults, "dunes.jpg"), "dunes");
  PutFile(Path(kDefaultsHd, "dunes.jpg"), "dunes in high resolution");
  // A number other than zero shows that the count goes on from the stored value: 41 becomes 42
  // here and 43 with the second install.
  SetSetting("login_background_seq", "41");
  ASSERT_TRUE(SetBackground("Default", "dunes.jpg").success());
  ExpectInstalled("login_background.jpg", "dunes");
  ExpectInstalled("login_background_hd.jpg", "dunes in high resolution");
  // The type is stored as it was sent, capital letter included.
  EXPECT_EQ(Setting("login_background_type"), "Default");
  EXPECT_EQ(Setting("login_background_seq"), "42");

  const std::string contents = AddHistoryFile("background5.png");
  ASSERT_TRUE(SetBackground("history", "background5.png").success());
  ExpectGone("login_background.jpg");
  // A history image brings no high resolution version. If the old one stayed, it would show a
  // different picture from the one now installed.
  ExpectGone("login_background_hd.jpg");
  ExpectInstalled("login_background.png", contents);
  EXPECT_FALSE(Exists(Path(kEtc, "login_background_hd.png")));
  EXPECT_EQ(Setting("login_background_seq"), "43");
  EXPECT_EQ(Setting("login_background_type"), "history");
}

TEST_F(LoginImageTest, ASequenceKeyWithoutDigitsCountsAsZero) {
  AddHistoryFile("logo0.png");
  // Text without digits reads as 0, so the first install stores 1.
  SetSetting("login_logo_seq", "many");
  ASSERT_TRUE(SetLogo("history", "logo0.png").success());
  EXPECT_EQ(Setting("login_logo_seq"), "1");
}

TEST_F(LoginImageTest, AnImageFromASharedFolderGoesThroughTheHistory) {
  const std::string folder = MakeShare();
  // This has to be a real picture, unlike the plain text of AddHistoryFile, because a shared file
  // is added to the history first and one that is no image is refused.
  MakeImage(folder + "/cat.png", 64, 48, 3);
  for (const char* type : {"fromNQ", "FROMNQ"}) {
    const int seqBefore = Login("get").data()["logo_seq"].asInt();
    ModuleAnswer answer = SetLogo(type, "/Pics/cat.png");
    ASSERT_TRUE(answer.success()) << type << answer.body;
    EXPECT_EQ(Setting("login_logo_ext"), ".png");
    EXPECT_EQ(Setting("login_logo_seq"), std::to_string(seqBefore + 1));
    const std::string copy = Path(kEtc, "login_logo.png");
    EXPECT_EQ(LinkTarget(Path(kWebRoot, "login_logo.png")), copy);
    // The installed copy is the stored history entry, not the shared file.
    ModuleAnswer list = Image("list", {{"type", "login_logo"}});
    ASSERT_TRUE(list.success()) << list.body;
    // The first element is read next, so an empty list has to end the test here.
    ASSERT_GE(list.data()["list"].size(), 1u) << list.body;
    const std::string newest = Path(kHistory, list.data()["list"][0]["filename"].asString());
    EXPECT_EQ(ReadFile(copy), ReadFile(newest)) << type;
  }
}

// Whatever goes wrong before the new image is had leaves the installed image,
// its link and its keys exactly as they were.
TEST_F(LoginImageTest, ANewImageThatCannotBeHadLeavesTheCurrentOne) {
  const std::string folder = MakeShare();
  PutFile(folder + "/notes.txt", "not an image");
  // A directory with an image's name: it exists in the history but is no file to copy.
  fs::create_directories(Path(kHistory, "folder.png"));
  PutFile(Path(kDefaults, "lonely.jpg"), "no high resolution version");
  // The file really is there, one folder above the history, so "../secret.png" is refused for
  // leaving the folder and not because nothing is found.
  PutFile(Path(kEtc, "secret.png"), "outside the history");
  AddHistoryFile("logo4.png");
  AddHistoryFile("background4.png");
  // Both images are installed first, so that the failures below have something to damage; each
  // sequence key is now 1.
  ASSERT_TRUE(SetLogo("history", "logo4.png").success());
  ASSERT_TRUE(SetBackground("history", "background4.png").success());

  struct Case {
    bool background;
    const char* type;
    const char* name;
  };
  const Case cases[] = {
      {false, "history", "logo9.png"},
      {false, "history", "folder.png"},
      {false, "history", "../secret.png"},
      {false, "history", ".."},
      {false, "history", "a/../../secret.png"},
      {false, "fromNQ", "/Pics/missing.png"},
      {false, "fromNQ", "/Pics/notes.txt"},
      {false, "fromNQ", "/Nowhere/cat.png"},
      {false, "fromNQ", "/Pics/../../etc/passwd"},
      {true, "default", "lonely.jpg"},
      {true, "default", "missing.jpg"},
      {true, "default", "../../../../etc/login_logo.png"},
      {true, "history", "background9.png"},
  };
  for (const Case& c : cases) {
    // Taken anew for each row, so a change is reported against the row that caused it.
    const std::string files = InstalledEntries();
    const std::string settings = SettingsFile();
    ModuleAnswer answer = c.background ? SetBackground(c.type, c.name) : SetLogo(c.type, c.name);
    EXPECT_EQ(answer.errorCode(), 4001) << c.type << " " << c.name << answer.body;
    EXPECT_EQ(InstalledEntries(), files) << c.type << " " << c.name;
    // The whole settings file is compared for the logo rows only; for the backgrounds the sequence
    // key is checked after the loop.
    if (!c.background) {
      EXPECT_EQ(SettingsFile(), settings) << c.type << " " << c.name;
    }
  }
  ExpectInstalled("login_logo.png", "image bytes of logo4.png");
  // Still 1 after thirteen refused requests: a failed install does not count.
  EXPECT_EQ(Setting("login_logo_seq"), "1");
  EXPECT_EQ(Setting("login_background_seq"), "1");
}

}  // namespace
