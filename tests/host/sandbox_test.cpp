// The private view: writes to /etc and /usr land in the state, never in the real
// folders, and two states do not see each other. Each view is made in a child
// process so that the test process keeps the real file system.
#include "sandbox.h"

#include "qlibc.h"

#include "remove_tree.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  out.close();
  return out.good();
}

// Runs `body` in a child process; its exit status (0 for success) or -1 when
// it did not exit normally. The child's messages go to standard error.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "child: %s\n", why.c_str());
  return 1;
}

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = MakeScratchFolder("vexo-sandbox-");
    ASSERT_FALSE(scratch.empty());
    // A key of this test alone, so that the real settings file can be checked.
    key = "sandbox_test_" + std::to_string(getpid());
  }
  void TearDown() override {
    Status status = RemoveTree(scratch);
    EXPECT_TRUE(status.ok()) << status.message();
  }
  std::string scratch;
  std::string key;
};

TEST_F(SandboxTest, WritesLandInTheStateAndNotInTheRealFolders) {
  std::string state = scratch + "/state";
  std::string realSettingsBefore = Read(QLIBC_INFO_FILE);
  int result = InChild([&] {
    Status status = EnterSandbox(state);
    if (!status.ok()) return Fail(status.message());
    if (!InSandbox() || SandboxStateDir() != fs::canonical(state).string()) {
      return Fail("the view is not recorded");
    }
    if (QLIBCINFOSetKeyValue(key.c_str(), "inside") != 0) return Fail("cannot set the key");
    if (!fs::exists("/etc/passwd")) return Fail("the real /etc is not the lower layer");
    fs::create_directories("/usr/vexo/etc");
    if (!Write("/usr/vexo/etc/probe", "usr write")) return Fail("cannot write /usr/vexo/etc");
    return 0;
  });
  ASSERT_EQ(result, 0);
  EXPECT_NE(Read(state + "/etc/vexoinfo.conf").find(key), std::string::npos);
  EXPECT_EQ(Read(state + "/usr/vexo/etc/probe"), "usr write");
  EXPECT_EQ(Read(QLIBC_INFO_FILE), realSettingsBefore);
  EXPECT_FALSE(fs::exists("/usr/vexo/etc/probe"));
}

TEST_F(SandboxTest, TwoStatesInTwoProcessesDoNotSeeEachOther) {
  // First writes, second checks and writes while first still runs, first checks.
  int toSecond[2], toFirst[2];
  ASSERT_EQ(pipe(toSecond), 0);
  ASSERT_EQ(pipe(toFirst), 0);
  auto stateBody = [&](const std::string& state, const std::string& mine, bool first) {
    return [=] {
      char token = 0;
      Status status = EnterSandbox(state);
      if (!status.ok()) return Fail(status.message());
      if (!first && read(toSecond[0], &token, 1) != 1) return Fail("no word from the first");
      if (!first && fs::exists("/etc/vexo-probe")) return Fail("the second sees the first");
      if (!Write("/etc/vexo-probe", mine)) return Fail("cannot write /etc/vexo-probe");
      if (first && write(toSecond[1], "w", 1) != 1) return Fail("cannot tell the second");
      if (first && read(toFirst[0], &token, 1) != 1) return Fail("no word from the second");
      if (!first && write(toFirst[1], "w", 1) != 1) return Fail("cannot tell the first");
      return Read("/etc/vexo-probe") == mine ? 0 : Fail(mine + " sees another's file");
    };
  };
  pid_t first = fork();
  if (first == 0) _exit(stateBody(scratch + "/a", "a", true)());
  int second = InChild(stateBody(scratch + "/b", "b", false));
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(Read(scratch + "/a/etc/vexo-probe"), "a");
  EXPECT_EQ(Read(scratch + "/b/etc/vexo-probe"), "b");
  EXPECT_FALSE(fs::exists("/etc/vexo-probe"));
  for (int fd : {toSecond[0], toSecond[1], toFirst[0], toFirst[1]}) close(fd);
}

TEST_F(SandboxTest, ManyProcessesShareOneStateAtOnce) {
  const std::string state = scratch + "/shared";
  const int kProcesses = 12;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      Status status = EnterSandbox(state);
      if (!status.ok()) _exit(Fail(status.message()));
      std::string mine = "/etc/vexo-probe-" + std::to_string(i);
      _exit(Write(mine, "x") && Read(mine) == "x" ? 0 : Fail("cannot use " + mine));
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_TRUE(fs::exists(state + "/etc/vexo-probe-" + std::to_string(i))) << i;
  }
  // The next process to enter clears the work folders of those that ended.
  ASSERT_EQ(InChild([&] { return EnterSandbox(state).ok() ? 0 : 1; }), 0);
  ASSERT_EQ(InChild([&] { return EnterSandbox(state).ok() ? 0 : 1; }), 0);
  size_t workDirs = 0;
  for (const auto& entry : fs::directory_iterator(state + "/.overlay-work")) workDirs += entry.exists();
  EXPECT_LE(workDirs, 1u);
}

TEST_F(SandboxTest, ANewStateInTheSameProcessReplacesTheOldView) {
  int result = InChild([&] {
    Status status = EnterSandbox(scratch + "/one");
    if (status.ok() && !Write("/etc/vexo-probe", "one")) return Fail("cannot write in one");
    if (status.ok()) status = EnterSandbox(scratch + "/two");
    if (!status.ok()) return Fail(status.message());
    if (fs::exists("/etc/vexo-probe")) return Fail("the second view shows the first state");
    if (!Write("/etc/vexo-probe", "two")) return Fail("cannot write in two");
    status = LeaveSandbox();
    if (!status.ok()) return Fail(status.message());
    if (InSandbox() || fs::exists("/etc/vexo-probe")) return Fail("left, yet still in a view");
    return 0;
  });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Read(scratch + "/one/etc/vexo-probe"), "one");
  EXPECT_EQ(Read(scratch + "/two/etc/vexo-probe"), "two");
}

TEST_F(SandboxTest, RefusesStatesTheOverlayCannotUse) {
  const struct {
    std::string state;
    const char* why;
  } cases[] = {
      {scratch + "/with,comma", "holds one of , : \\"},
      {scratch + "/with:colon", "holds one of , : \\"},
      {scratch + "/with\\backslash", "holds one of , : \\"},
      {"/etc/vexo-state", "is inside /etc"},
      {"/usr", "is inside /usr"},
      {"/tmp/../usr/vexo-state", "is inside /usr"},
      {"", "pass --state DIR"},
      {"/tmp/..", "is the root folder"},
      {"//", "is the root folder"},
  };
  for (const auto& c : cases) {
    bool existed = !c.state.empty() && fs::exists(c.state);
    int result = InChild([&] {
      Status status = EnterSandbox(c.state);
      if (status.ok()) return Fail("entered " + c.state);
      if (InSandbox()) return Fail("refused, yet in a view");
      return status.message().find(c.why) != std::string::npos ? 0 : Fail(status.message());
    });
    EXPECT_EQ(result, 0) << c.state;
    EXPECT_EQ(fs::exists(c.state), existed) << c.state << " was made";
  }
}

TEST_F(SandboxTest, TheApplianceStateMakesNoView) {
  Status status = EnterSandbox("/");
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_FALSE(InSandbox());
  EXPECT_TRUE(SandboxStateDir().empty());
}

}  // namespace
