// A writer killed at any moment must leave a whole file: after every kill the
// file is read with a strict parser of its own here, and must still hold every
// key it held before.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <sstream>

#include "settings_fixture.h"

namespace {

char Unescaped(const std::string& line, size_t* i) {
  char e = line[++*i];
  switch (e) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'x':
      *i += 2;
      return static_cast<char>(std::stoi(line.substr(*i - 1, 2), nullptr, 16));
    default: return e;
  }
}

// Parses every line as key="escaped value" the way the writer writes them; a
// line that does not parse makes the whole file fail.
bool ParseStrict(const std::string& text, std::map<std::string, std::string>* out,
                 std::string* badLine) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find("=\"");
    std::string value;
    size_t i = eq == std::string::npos ? line.size() : eq + 2;
    for (; i < line.size() && line[i] != '"'; ++i) {
      value.push_back(line[i] == '\\' && i + 1 < line.size() ? Unescaped(line, &i) : line[i]);
    }
    if (eq == 0 || i + 1 != line.size()) {
      *badLine = line;
      return false;
    }
    (*out)[line.substr(0, eq)] = value;
  }
  return true;
}

TEST_F(SettingsTest, KilledWriterLeavesAWholeFile) {
  for (int k = 0; k < 40; ++k) {
    ASSERT_EQ(Set("base" + std::to_string(k), "v\"" + std::to_string(k) + "\n\\"), 0);
  }
  std::map<std::string, std::string> held;
  std::string bad;
  ASSERT_TRUE(ParseStrict(FileText(), &held, &bad)) << bad;

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  for (int round = 0; round < 60; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) {
        Set("churn", std::string(static_cast<size_t>(i % 500), 'c') + "\n" + std::to_string(i));
        Set("round" + std::to_string(round) + "_" + std::to_string(i % 7), "x\ty");
      }
    }
    usleep(static_cast<useconds_t>(delayUs(random)));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);

    std::map<std::string, std::string> now;
    ASSERT_TRUE(ParseStrict(FileText(), &now, &bad)) << "round " << round << ": " << bad;
    for (const auto& [key, value] : held) {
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
    held = now;
  }
  ASSERT_EQ(Set("after", "rounds"), 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".new."), std::string::npos)
        << "left behind: " << entry.path();
  }
}

}  // namespace
