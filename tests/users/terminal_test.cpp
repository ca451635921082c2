// `user add` and `user passwd` asking for the password on a terminal: asked
// twice, never echoed, and refused when the two answers differ.
#include "state/user_store.h"
#include "temp_state.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

struct TerminalRun {
  int status = -1;
  std::string screen;  // everything the terminal showed
};

// Reads from the terminal until `text` shows at or after `from` (or 10 s pass
// without output).
bool ReadUntil(int terminal, const std::string& text, size_t from, std::string* screen) {
  while (screen->find(text, from) == std::string::npos) {
    pollfd ready = {terminal, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    char buffer[256];
    ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Runs the program on a new terminal and types each answer once its prompt shows.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& answers) {
  TerminalRun run;
  int terminal;
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  for (const std::string& answer : answers) {
    if (!ReadUntil(terminal, ": ", run.screen.size(), &run.screen)) break;
    std::string line = answer + "\n";
    if (::write(terminal, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
  }
  char buffer[256];
  ssize_t n;
  while ((n = ::read(terminal, buffer, sizeof buffer)) > 0) run.screen.append(buffer, static_cast<size_t>(n));
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("VEXO_WEBAPI");
    ASSERT_NE(program, nullptr) << "VEXO_WEBAPI is not set";
    this->program = program;
  }
  std::string program;
  TempState state;
  UserStore store{state.path()};
};

TEST_F(TerminalTest, PasswordIsAskedTwiceWithoutEcho) {
  TerminalRun added = RunOnTerminal({program, "user", "add", "tia", "--admin", "--state", state.path()},
                                    {"typed secret", "typed secret"});
  EXPECT_EQ(added.status, 0) << added.screen;
  EXPECT_NE(added.screen.find("again"), std::string::npos) << added.screen;
  EXPECT_EQ(added.screen.find("typed secret"), std::string::npos) << "echoed:\n" << added.screen;
  EXPECT_TRUE(store.Verify("tia", "typed secret", nullptr));

  TerminalRun differ = RunOnTerminal({program, "user", "passwd", "tia", "--state", state.path()},
                                     {"new secret", "new secreT"});
  EXPECT_EQ(differ.status, 1) << differ.screen;
  EXPECT_NE(differ.screen.find("differ"), std::string::npos) << differ.screen;
  EXPECT_TRUE(store.Verify("tia", "typed secret", nullptr));
}

}  // namespace
