// Shares written by the host and read back by the share path resolver's own
// reader of the shares file: the two must agree on every line.
#include "state/share_store.h"

#include "share_table.h"
#include "temp_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

// Each test gets a fresh state folder, adds shares through AddShare and looks at the result from
// two sides: the raw text of etc/vexo/shares.conf, and the entry that FindShare reads back from it
// and MayRead then judges. A line there has three fields split by tabs: the name, the resolved
// folder and the readers, with "*" for everyone. RealFolder resolves a folder that must already
// exist, so the expected lines are built after the share has been added.
class ShareStoreTest : public ::testing::Test {
 protected:
  TempState state;
  std::string SharesText() const { return state.Read("etc/vexo/shares.conf"); }
  ShareEntry Entry(const std::string& name) const {
    ShareEntry entry;
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value. After a miss the test goes on with whatever the entry holds, and the message shows
    // the whole file.
    EXPECT_TRUE(FindShare(SharesFileOf(state.path()), name, entry)) << name << " in\n" << SharesText();
    return entry;
  }
  std::string RealFolder(const std::string& name) const {
    char resolved[PATH_MAX];
    // realpath gives null for a path that does not exist; the fixed text then makes the comparison
    // fail readably instead of building a string from null.
    return ::realpath(ShareFolderOf(state.path(), name).c_str(), resolved) ? resolved : "<missing>";
  }
};

TEST_F(ShareStoreTest, ShareWithoutReadersIsOpenToEveryUser) {
  ASSERT_TRUE(AddShare(state.path(), "Public", {}).ok());
  EXPECT_TRUE(std::filesystem::is_directory(state.path() + "/shares/Public"));
  EXPECT_EQ(SharesText(), "Public\t" + RealFolder("Public") + "\t*\n");
  ShareEntry entry = Entry("Public");
  EXPECT_EQ(entry.folder, RealFolder("Public"));
  EXPECT_TRUE(MayRead(entry, "anyone"));
}

TEST_F(ShareStoreTest, ReadersAreListedAndOthersShutOut) {
  ASSERT_TRUE(AddShare(state.path(), "Photos", {"alice", "bob"}).ok());
  ShareEntry entry = Entry("Photos");
  EXPECT_EQ(entry.readers, "alice,bob");
  EXPECT_TRUE(MayRead(entry, "alice"));
  EXPECT_TRUE(MayRead(entry, "bob"));
  EXPECT_FALSE(MayRead(entry, "carol"));
}

TEST_F(ShareStoreTest, AddingAgainReplacesOnlyThatShare) {
  ASSERT_TRUE(AddShare(state.path(), "Public", {}).ok());
  // "Pub" is also the start of "Public", so a replacement that matched lines by prefix instead of
  // by the whole name would hit the wrong share.
  ASSERT_TRUE(AddShare(state.path(), "Pub", {"alice"}).ok());
  // A line that AddShare did not write, with its folder outside the state. It must survive byte
  // for byte.
  std::string foreign = "Music\t/srv/music\tbob\n";
  state.Write("etc/vexo/shares.conf", SharesText() + foreign);
  state.Write("shares/Pub/keep.txt", "kept");

  ASSERT_TRUE(AddShare(state.path(), "Pub", {"carol"}).ok());
  std::string text = SharesText();
  // The replaced share keeps its place: Public, then Pub with carol in place of alice, then Music.
  EXPECT_EQ(text, "Public\t" + RealFolder("Public") + "\t*\nPub\t" + RealFolder("Pub") + "\tcarol\n" + foreign);
  EXPECT_EQ(state.Read("shares/Pub/keep.txt"), "kept");
  EXPECT_FALSE(MayRead(Entry("Pub"), "alice"));
  EXPECT_TRUE(MayRead(Entry("Public"), "alice"));
}

TEST_F(ShareStoreTest, NameRules) {
  for (const char* name : {"Public", "a", "my_share-2", "v1.0", "0"}) {
    EXPECT_TRUE(IsValidShareName(name)) << name;
  }
  for (const char* name : {"", ".hidden", "..", "a/b", "a b", "a\tb", "a\nb", "caf\xc3\xa9", "a,b", "~x"}) {
    EXPECT_FALSE(IsValidShareName(name)) << "[" << name << "]";
  }
}

TEST_F(ShareStoreTest, RefusalsChangeNothing) {
  struct {
    std::string name;
    std::vector<std::string> readers;
  } const kCases[] = {
      {"..", {}},        {"a/b", {}},           {"Photos", {"a,b"}}, {"Photos", {"*"}},
      {"Photos", {""}},  {"Photos", {"a b"}},   {"Photos", {".x"}},  {"Photos", {"alice", "a:b"}},
      {"Photos", {"x\ny"}},
  };
  for (const auto& c : kCases) {
    Status status = AddShare(state.path(), c.name, c.readers);
    EXPECT_FALSE(status.ok()) << c.name << " " << testing::PrintToString(c.readers);
  }
  // Checked once after all the cases: a refusal must come before anything is created, even the
  // parent folder of the shares.
  EXPECT_FALSE(std::filesystem::exists(state.path() + "/shares"));
  EXPECT_FALSE(std::filesystem::exists(SharesFileOf(state.path())));

  Status missing = AddShare(state.path() + "/nowhere", "Photos", {});
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("init"), std::string::npos) << missing.message();
}

TEST_F(ShareStoreTest, RelativeStateGivesAnAbsoluteFolder) {
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(state.path());
  std::filesystem::create_directory("relative");
  Status status = AddShare("relative", "Docs", {});
  // The working directory belongs to the whole process, so it is put back before the first ASSERT,
  // which could leave the test early.
  std::filesystem::current_path(before);
  ASSERT_TRUE(status.ok()) << status.message();
  ShareEntry entry;
  ASSERT_TRUE(FindShare(SharesFileOf(state.path() + "/relative"), "Docs", entry));
  EXPECT_EQ(entry.folder.front(), '/');
  // Compares the identity of the two folders and not their spelling, so a symbolic link in the
  // temporary path does no harm.
  EXPECT_TRUE(std::filesystem::equivalent(entry.folder, state.path() + "/relative/shares/Docs"));
}

}  // namespace
