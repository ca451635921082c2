// Adds from several processes at once, and adds killed at random moments: the
// lock gives every add a slot of its own, and the order of an add keeps the
// key on a complete entry whatever happens. This process never starts libvips
// itself; only its children do, each a fresh fork.
#include "history_test_support.h"

#include "image_selector.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>

using namespace ImageSelectorUtils;

namespace {

std::string LoginPath(const std::string& name) { return std::string(kLoginDir) + "/" + name; }

// The exit code of a child that adds `source`: 10 + the slot it got, or 1.
[[noreturn]] void AddAndExit(const std::string& kind, const std::string& source) {
  const std::string stored = AddLogin(kind, source, ".png");
  const std::string prefix = LoginPath(kind);
  if (stored.size() != prefix.size() + 5) _exit(1);
  _exit(10 + (stored[prefix.size()] - '0'));
}

int WaitExitCode(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What must hold of a login history at any moment: every image in a slot is a
// complete copy of one of the sources and has its thumbnail, and the key, once
// written, names a slot that holds an image.
void ExpectWhole(const std::string& kind, const std::vector<std::string>& sourceBytes) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string entry = kind + std::to_string(slot);
    if (LoginExt(kind, slot) == "<empty>") continue;
    const std::string bytes = ReadFile(LoginPath(entry + ".png"));
    EXPECT_TRUE(bytes == sourceBytes[0] || bytes == sourceBytes[1]) << entry << " is incomplete";
    EXPECT_TRUE(Exists(LoginPath(entry + "thumb.png"))) << entry << " has no thumbnail";
  }
  if (Exists(LoginPath("." + kind + ".index"))) {
    EXPECT_NE(LoginExt(kind, GetLoginIndexKey(kind.c_str())), "<empty>")
        << "the key names no entry";
  }
}

}  // namespace

TEST_F(HistoryTest, AddsFromSeveralProcessesAtOnceEachGetASlotOfTheirOwn) {
  std::vector<std::string> sources;
  for (int i = 0; i < kSlotCount; ++i) {
    sources.push_back(scratch + "/source" + std::to_string(i) + ".png");
    MakeImage(sources.back(), 300, 200, i);
  }
  // The children wait at a gate that opens when the parent closes it, so that
  // they all try to add at the same moment.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (const std::string& source : sources) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(gate[1]);
      char ignored;
      while (read(gate[0], &ignored, 1) > 0) {
      }
      AddAndExit("logo", source);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);

  std::set<int> slots;
  for (size_t i = 0; i < children.size(); ++i) {
    const int code = WaitExitCode(children[i]);
    ASSERT_GE(code, 10) << "add " << i << " failed";
    const int slot = code - 10;
    slots.insert(slot);
    EXPECT_TRUE(SameContents(LoginPath("logo" + std::to_string(slot) + ".png"), sources[i]))
        << "add " << i << " in slot " << slot;
  }
  EXPECT_EQ(slots.size(), sources.size());
  EXPECT_EQ(GetLoginIndexKey("logo"), kSlotCount - 1);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    EXPECT_TRUE(Exists(LoginPath("logo" + std::to_string(slot) + "thumb.png"))) << slot;
  }
}

TEST_F(HistoryTest, AnAddKilledAtAnyMomentLeavesTheHistoryWhole) {
  const std::vector<std::string> sources = {scratch + "/a.png", scratch + "/b.png"};
  MakeImage(sources[0], 1600, 1200, 1);
  MakeImage(sources[1], 1200, 1600, 2);
  const std::vector<std::string> sourceBytes = {ReadFile(sources[0]), ReadFile(sources[1])};

  // One add run to its end tells how long an add takes here, so that the kills
  // can be spread over the whole of one.
  const auto start = std::chrono::steady_clock::now();
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) AddAndExit("background", sources[0]);
  ASSERT_GE(WaitExitCode(first), 10);
  const auto addTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, 2 * addTime.count());
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int add = 0; add < 100; ++add) {
        AddLogin("background", sources[add % 2], ".png");
      }
      _exit(0);
    }
    usleep(static_cast<useconds_t>(delay(random)));
    kill(child, SIGKILL);
    WaitExitCode(child);
    ExpectWhole("background", sourceBytes);
    if (HasFailure()) FAIL() << "after round " << round;
  }

  pid_t last = fork();
  ASSERT_GE(last, 0);
  if (last == 0) AddAndExit("background", sources[1]);
  ASSERT_GE(WaitExitCode(last), 10);
  ExpectWhole("background", sourceBytes);
  for (const std::string& file : Listing(kLoginDir)) {
    EXPECT_EQ(file.find(".partial"), std::string::npos) << "leftover " << file;
  }
}
