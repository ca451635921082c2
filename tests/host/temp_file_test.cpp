// Temporary files and their owners: the files of a process that died without
// removing them are swept away by the next maker in the folder, and the files
// of a live owner, or of another pattern, are left alone.
#include "base/remove_tree.h"
#include "base/temp_file.h"
#include "scratch_folder.h"
#include "sorted_names.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchFolder("vexo-temp-file-");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { RemoveTree(dir); }

  std::vector<std::string> Names() const { return SortedNames(dir); }

  // A child that makes a file and waits to be killed, so that its file stays
  // behind; the file's name.
  std::string ChildFile(pid_t* child) {
    int made[2];
    EXPECT_EQ(pipe(made), 0);
    *child = fork();
    if (*child == 0) {
      TempFile file;
      std::string name = file.Make(dir, "upload-").ok() ? file.path() : "";
      name = name.substr(name.rfind('/') + 1);
      if (write(made[1], name.data(), name.size()) < 0) _exit(1);
      for (;;) pause();
    }
    close(made[1]);
    char name[64] = {};
    EXPECT_GT(read(made[0], name, sizeof name - 1), 0);
    close(made[0]);
    return name;
  }

  static void Kill(pid_t child) {
    kill(child, SIGKILL);
    EXPECT_EQ(waitpid(child, nullptr, 0), child);
  }

  std::string dir;
};

TEST_F(TempFileTest, ADeadMakersFilesGoWithTheNextMakeAndALiveOnesStay) {
  std::ofstream(dir + "/upload-short") << "another pattern";
  std::ofstream(dir + "/other-abcdef") << "another prefix";
  pid_t dead, live;
  const std::string deadFile = ChildFile(&dead);
  const std::string liveFile = ChildFile(&live);
  Kill(dead);
  ASSERT_TRUE(std::filesystem::exists(dir + "/" + deadFile));

  TempFile mine;
  ASSERT_TRUE(mine.Make(dir, "upload-").ok());
  const std::string myFile = mine.path().substr(dir.size() + 1);
  std::vector<std::string> expected = {liveFile, myFile, "other-abcdef", "upload-short"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected) << "only the dead maker's file is gone";

  Kill(live);
  TempFile next;
  ASSERT_TRUE(next.Make(dir, "upload-").ok());
  expected = {myFile, next.path().substr(dir.size() + 1), "other-abcdef", "upload-short"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected) << "a file stays only as long as its maker";
}

TEST_F(TempFileTest, AFileGoesWithItsOwnerAndMovesWithIt) {
  std::string path;
  {
    TempFile file;
    ASSERT_TRUE(file.Make(dir, "upload-").ok());
    path = file.path();
    TempFile moved = std::move(file);
    EXPECT_EQ(moved.path(), path);
    EXPECT_EQ(file.path(), "");
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(TempFile().Make(dir + "/missing", "upload-").ok());
}

}  // namespace
