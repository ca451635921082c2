// A writer killed at any moment must leave a whole file: after every kill the
// file is read with the tests' strict parser, and must still hold every key it
// held before.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include "settings_fixture.h"
#include "settings_text.h"

namespace {

TEST_F(SettingsTest, KilledWriterLeavesAWholeFile) {
  // Each value holds a quote, a newline and a backslash, so the strict parser also has escapes to
  // check in these lines.
  for (int k = 0; k < 40; ++k) {
    ASSERT_EQ(Set("base" + std::to_string(k), "v\"" + std::to_string(k) + "\n\\"), 0);
  }
  std::map<std::string, std::string> held;
  std::string bad;
  ASSERT_TRUE(ParseSettingsStrictly(FileText(), &held, &bad)) << bad;

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  for (int round = 0; round < 60; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Only the kill ends this loop, so it may strike at any step of a write.
      for (int i = 0;; ++i) {
        Set("churn", std::string(static_cast<size_t>(i % 500), 'c') + "\n" + std::to_string(i));
        Set("round" + std::to_string(round) + "_" + std::to_string(i % 7), "x\ty");
      }
    }
    usleep(static_cast<useconds_t>(delayUs(random)));
    kill(pid, SIGKILL);
    // The child is reaped before the file is read, so no writer is still at work.
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);

    std::map<std::string, std::string> now;
    ASSERT_TRUE(ParseSettingsStrictly(FileText(), &now, &bad)) << "round " << round << ": " << bad;
    for (const auto& [key, value] : held) {
      // Its value changes on every pass, so only its presence is checked, further down.
      if (key == "churn") continue;
      auto found = now.find(key);
      ASSERT_TRUE(found != now.end()) << "round " << round << " lost " << key;
      ASSERT_EQ(found->second, value) << "round " << round << " changed " << key;
      if (key.rfind("base", 0) == 0) {
        ASSERT_EQ(Get(key), value) << key;
      }
    }
    if (held.count("churn") != 0) {
      ASSERT_EQ(now.count("churn"), 1u) << "round " << round;
    }
    // Keys that the killed child managed to add must survive the following rounds too.
    held = now;
  }
  // A completed write clears the copies that killed writers left before their rename, so it has to
  // come before the folder is searched.
  ASSERT_EQ(Set("after", "rounds"), 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".new."), std::string::npos)
        << "left behind: " << entry.path();
  }
}

}  // namespace
