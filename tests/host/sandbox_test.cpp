// The private view: writes to /etc and /usr land in the state, never in the real
// folders, two states do not see each other, and all the processes of one state
// share one view. Each view is entered in a child process so that the test
// process keeps the real file system.
#include "state/sandbox.h"

#include "qlibc.h"

#include "base/remove_tree.h"
#include "scratch_folder.h"
#include "view_leftovers.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// The inode of this process's mount namespace: equal for processes in one view.
ino_t MountNamespace(pid_t pid = 0) {
  struct stat info {};
  std::string path = pid == 0 ? "/proc/self/ns/mnt" : "/proc/" + std::to_string(pid) + "/ns/mnt";
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Adds one to the number in /etc/vexo-counter as a settings writer does: under
// an flock of a lock file beside it, by a new copy renamed over it. Two views
// of one state would each have their own lock and lose counts (or see the
// rename fail with ESTALE).
int CountOnce(int microseconds) {
  int lock = open("/etc/vexo-counter.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) return Fail("cannot lock the counter");
  int count = std::atoi(Read("/etc/vexo-counter").c_str());
  usleep(static_cast<useconds_t>(microseconds));
  std::string copy = "/etc/vexo-counter.new." + std::to_string(getpid());
  if (!Write(copy, std::to_string(count + 1))) return Fail("cannot write " + copy);
  if (rename(copy.c_str(), "/etc/vexo-counter") != 0) return Fail(std::string("rename: ") + strerror(errno));
  close(lock);
  return 0;
}

TEST_F(SandboxTest, ProcessesOnOneStateShareOneViewWhereLocksExcludeAndRenamesLand) {
  // Processes come and go all the time, sixteen at once: views are made while
  // others start, and left while others arrive.
  const std::string state = scratch + "/shared";
  const int kProcesses = 64, kAtOnce = 16;
  int started = 0, failed = 0;
  std::vector<pid_t> running;
  auto startOne = [&] {
    int pause = (started * 7919) % 3000;
    pid_t pid = fork();
    if (pid == 0) {
      usleep(static_cast<useconds_t>(pause / 3));
      Status status = EnterSandbox(state);
      if (!status.ok()) _exit(Fail(status.message()));
      int result = CountOnce(pause);
      status = LeaveSandbox();
      _exit(result != 0 ? result : status.ok() ? 0 : Fail(status.message()));
    }
    ASSERT_GT(pid, 0);
    running.push_back(pid);
    ++started;
  };
  while (started < kProcesses || !running.empty()) {
    if (started < kProcesses && static_cast<int>(running.size()) < kAtOnce) {
      startOne();
      continue;
    }
    int status = 0;
    pid_t ended = wait(&status);
    ASSERT_GT(ended, 0);
    running.erase(std::find(running.begin(), running.end(), ended));
    failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(Read(state + "/etc/vexo-counter"), std::to_string(kProcesses));
  EXPECT_EQ(ViewLeftovers(state), std::vector<std::string>{}) << "the last to leave tidies up";
}

TEST_F(SandboxTest, AKilledMemberLeavesTheViewToTheOthers) {
  const std::string state = scratch + "/state";
  // Each holder enters, says so, writes its name and waits to be ended.
  auto holder = [&](int* ready) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      Status status = EnterSandbox(state);
      if (!status.ok()) _exit(Fail(status.message()));
      if (write(pipeEnds[1], "e", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(pipeEnds[1]);
    *ready = pipeEnds[0];
    return pid;
  };
  auto waitReady = [](int fd) {
    char token = 0;
    bool ready = read(fd, &token, 1) == 1;
    close(fd);
    return ready;
  };
  int firstReady = -1, secondReady = -1;
  pid_t first = holder(&firstReady);
  ASSERT_TRUE(waitReady(firstReady));
  pid_t second = holder(&secondReady);
  ASSERT_TRUE(waitReady(secondReady));
  ASSERT_EQ(MountNamespace(first), MountNamespace(second)) << "the second joined the first";
  kill(first, SIGKILL);
  ASSERT_EQ(waitpid(first, nullptr, 0), first);

  ino_t secondView = MountNamespace(second);
  ino_t thirdView = 0;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  int result = InChild([&] {
    Status status = EnterSandbox(state);
    if (!status.ok()) return Fail(status.message());
    ino_t mine = MountNamespace();
    return write(pipeEnds[1], &mine, sizeof mine) == sizeof mine ? 0 : 1;
  });
  ASSERT_EQ(result, 0);
  ASSERT_EQ(read(pipeEnds[0], &thirdView, sizeof thirdView), static_cast<ssize_t>(sizeof thirdView));
  EXPECT_EQ(thirdView, secondView) << "a newcomer joins the member that is left";
  kill(second, SIGKILL);
  ASSERT_EQ(waitpid(second, nullptr, 0), second);
  // With no member left, the next process makes a new view.
  EXPECT_EQ(InChild([&] { return EnterSandbox(state).ok() && InSandbox() ? 0 : 1; }), 0);
  for (int fd : pipeEnds) close(fd);
}

TEST_F(SandboxTest, ProcessesOfAUserThatIsNotRootShareOneViewToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run processes as another user";
  const uid_t kNobody = 65534;
  ASSERT_EQ(chown(scratch.c_str(), kNobody, kNobody), 0);
  const std::string state = scratch + "/state";
  int views[2], release[2];
  ASSERT_EQ(pipe(views), 0);
  ASSERT_EQ(pipe(release), 0);
  // Each says which view it is in (0: none), then writes a file once released.
  std::vector<pid_t> children;
  std::vector<ino_t> seen;
  for (int i = 0; i < 2; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      ino_t mine = 0;
      int exitStatus = 126;
      // Dumpable again after the change of user, as after an exec, so that the
      // process may write its own /proc files to map its user namespace.
      if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
          prctl(PR_SET_DUMPABLE, 1) == 0) {
        Status status = EnterSandbox(state);
        exitStatus = status.ok() ? 0 : Fail(status.message());
        if (status.ok()) mine = MountNamespace();
      }
      char token;
      if (write(views[1], &mine, sizeof mine) != sizeof mine || mine == 0) _exit(exitStatus);
      if (read(release[0], &token, 1) != 1) _exit(1);
      _exit(Write("/etc/vexo-probe-" + std::to_string(i), "x") ? 0 : Fail("cannot write"));
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
    // The second starts once the first is in its view.
    ino_t view = 0;
    ASSERT_EQ(read(views[0], &view, sizeof view), static_cast<ssize_t>(sizeof view));
    seen.push_back(view);
  }
  ASSERT_EQ(write(release[1], "gg", 2), 2);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) GTEST_SKIP() << "cannot become nobody";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_NE(seen[0], 0u);
  EXPECT_EQ(seen[1], seen[0]) << "the second process joined the first one's view";
  EXPECT_TRUE(fs::exists(state + "/etc/vexo-probe-0"));
  EXPECT_TRUE(fs::exists(state + "/etc/vexo-probe-1"));
  for (int fd : {views[0], views[1], release[0], release[1]}) close(fd);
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
