// `vexo-webapi call` killed with SIGKILL at random moments of a set and of an
// upload: after every kill the settings file parses and keeps every value a
// call reported stored, the history is whole, the next call works, and no
// temporary file outlives the next call that makes one. Seeded, so that a
// failing moment comes again.
#include "fault_checks.h"
#include "parse_json.h"
#include "read_file.h"
#include "run_program.h"
#include "serve_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTrials = 60;
constexpr unsigned kSeed = 1312;

std::string Program() { return std::getenv("VEXO_WEBAPI"); }

class CallKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramResult init = RunProgram({Program(), "init", "--state", state_.path()});
    ASSERT_EQ(init.status, 0) << init.err;
  }

  std::vector<std::string> Call(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {Program(), "call", "--state", state_.path()};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
  }

  // The next call works: a get answers, with the title the file holds.
  void ExpectGetWorks(const std::map<std::string, std::string>& settings, int trial) {
    KilledRun get = RunKilledAfter(Call({"VEXO.Core.Theme.Login", "1", "get"}), std::chrono::seconds(30));
    ASSERT_TRUE(get.finished && get.status == 0) << "trial " << trial << ": " << get.out;
    auto title = settings.find("custom_login_title");
    if (title != settings.end()) {
      EXPECT_EQ(ParseJson(get.out)["data"]["login_title"].asString(), title->second)
          << "trial " << trial;
    }
  }

  // A killed call leaves at most its own temporary files, each kind of which
  // the next call of its kind takes away.
  void ExpectFewLeftovers(int trial) {
    std::vector<std::string> left = TemporaryFiles(state_.path());
    EXPECT_LE(left.size(), 4u) << "trial " << trial << ": " << ::testing::PrintToString(left);
  }

  TempState state_;
  std::mt19937 random_{kSeed};
};

TEST_F(CallKillTest, ASetKilledAtAnyMomentLosesNothingReported) {
  auto setOf = [&](int trial) {
    const std::string n = std::to_string(trial);
    return Call({"VEXO.Core.Theme.Login", "1", "set", "login_title=title " + n,
                 "weather_info=w" + n, trial % 2 == 0 ? "login_style=dark" : "login_style=light"});
  };
  bool ok = false;
  const auto whole = TimeOf(setOf(0), &ok);
  ASSERT_TRUE(ok);
  std::uniform_int_distribution<long> moment(0, whole.count() * 3 / 2);
  // For each key, the values it may hold: the last reported one, and those of
  // the calls killed after it, which may have got as far as writing it.
  const std::map<std::string, std::string> keys = {
      {"custom_login_title", "title "}, {"weather_info", "w"}};
  std::map<std::string, std::vector<std::string>> allowed = {
      {"custom_login_title", {"title 0"}}, {"weather_info", {"w0"}}};
  int reported = 0, killed = 0;
  for (int trial = 1; trial <= kTrials; ++trial) {
    KilledRun run = RunKilledAfter(setOf(trial), std::chrono::microseconds(moment(random_)));
    const std::string n = std::to_string(trial);
    for (auto& [key, values] : allowed) {
      if (run.finished && run.status == 0) values.clear();
      values.push_back(keys.at(key) + n);
    }
    (run.finished && run.status == 0 ? reported : killed) += 1;
    std::map<std::string, std::string> settings;
    std::string bad;
    ASSERT_TRUE(ReadSettings(state_.path(), &settings, &bad)) << "trial " << trial << ": " << bad;
    for (const auto& [key, values] : allowed) {
      ASSERT_TRUE(settings.count(key)) << "trial " << trial << " lost " << key;
      EXPECT_NE(std::find(values.begin(), values.end(), settings[key]), values.end())
          << "trial " << trial << ": " << key << " is \"" << settings[key] << "\"";
    }
    ExpectGetWorks(settings, trial);
    ExpectFewLeftovers(trial);
  }
  EXPECT_GT(killed, 0);
  EXPECT_GT(reported, 0);
  ASSERT_TRUE(TimeOf(setOf(kTrials + 1), &ok).count() > 0 && ok);
  EXPECT_EQ(TemporaryFiles(state_.path()), std::vector<std::string>{});
}

TEST_F(CallKillTest, AnUploadKilledAtAnyMomentLeavesTheHistoryWhole) {
  TempState pictures;
  std::vector<std::string> paths, sources;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(pictures.path() + "/picture" + std::to_string(i) + ".png");
    sources.push_back(PngBytes(1500 + 10 * i, 1000));
    std::ofstream(paths.back(), std::ios::binary) << sources.back();
  }
  auto uploadOf = [&](int trial) {
    return Call({"VEXO.Core.Theme.Image", "1", "upload", "type=login_background", "--file",
                 "upload_image=" + paths[trial % paths.size()]});
  };
  bool ok = false;
  const auto whole = TimeOf(uploadOf(0), &ok);
  ASSERT_TRUE(ok);
  std::uniform_int_distribution<long> moment(0, whole.count() * 3 / 2);
  int reported = 0, killed = 0;
  for (int trial = 1; trial <= kTrials; ++trial) {
    const int keyBefore = HistoryKey(state_.path(), "background");
    KilledRun run = RunKilledAfter(uploadOf(trial), std::chrono::microseconds(moment(random_)));
    const int key = HistoryKey(state_.path(), "background");
    if (run.finished && run.status == 0) {
      ++reported;
      // The entry reported stored is the newest, and holds what was sent.
      const std::string path = ParseJson(run.out)["data"]["path"].asString();
      EXPECT_EQ(path, "/usr/vexo/etc/login_image/background" + std::to_string(key) + ".png")
          << "trial " << trial;
      EXPECT_EQ(ReadFile(state_.path() + path), sources[trial % sources.size()]) << "trial " << trial;
    } else {
      ++killed;
      EXPECT_TRUE(key == keyBefore || key == (keyBefore + 1) % 8) << "trial " << trial;
    }
    std::vector<std::string> problems = HistoryProblems(state_.path(), "background", sources);
    ASSERT_EQ(problems, std::vector<std::string>{}) << "trial " << trial;
    KilledRun list = RunKilledAfter(
        Call({"VEXO.Core.Theme.Image", "1", "list", "type=login_background"}),
        std::chrono::seconds(30));
    ASSERT_TRUE(list.finished && list.status == 0) << "trial " << trial << ": " << list.out;
    EXPECT_EQ(ParseJson(list.out)["data"]["list"][0]["filename"].asString(),
              "background" + std::to_string(key) + ".png")
        << "trial " << trial;
    ExpectFewLeftovers(trial);
  }
  EXPECT_GT(killed, 0);
  EXPECT_GT(reported, 0);
  ASSERT_TRUE(TimeOf(uploadOf(kTrials + 1), &ok).count() > 0 && ok);
  EXPECT_EQ(TemporaryFiles(state_.path()), std::vector<std::string>{});
}

}  // namespace
