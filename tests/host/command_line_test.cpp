// The subcommands' option parser: words and options in any order, values in
// both spellings, and usage errors that say what is wrong.
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a new parser with an option that takes a value, a flag without one, and `file`,
// whose values the tests collect as a list. `--state` and `--help` are not declared here, yet the
// parser knows them.
CommandLine CallLine() {
  CommandLine line("call", "API VERSION METHOD", "Runs one call.");
  line.Value("user", "NAME", "the user").Flag("include", "headers too")
      .Value("file", "FIELD=PATH", "a file", true);
  return line;
}

TEST(CommandLine, TakesWordsAndOptionsInAnyOrder) {
  CommandLine line = CallLine();
  // `--file=b=/y` splits at its first equals sign only, giving the value "b=/y". `k=v` has no
  // leading dashes and so is a word. After `--` everything is a word, even `--not-an-option`.
  Status status = line.Parse({"Api", "--state=/s", "1", "--include", "get", "--user", "bob",
                              "--file", "a=/x", "k=v", "--file=b=/y", "--user", "carol", "--",
                              "--not-an-option"});
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(line.words(), (std::vector<std::string>{"Api", "1", "get", "k=v", "--not-an-option"}));
  EXPECT_EQ(line.Get("state"), "/s");
  EXPECT_EQ(line.Get("user"), "carol") << "the last value counts";
  EXPECT_EQ(line.GetAll("file"), (std::vector<std::string>{"a=/x", "b=/y"}));
  EXPECT_TRUE(line.Has("include"));
  EXPECT_FALSE(line.Has("help"));
  EXPECT_EQ(line.Get("missing", "fallback"), "fallback");
  std::string state;
  EXPECT_TRUE(line.State(&state).ok());
  EXPECT_EQ(state, "/s");
}

TEST(CommandLine, RefusesBadUsageSayingWhy) {
  // The rows are an undeclared name, a value option with nothing after it, and a flag that is
  // given a value.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--user"}, "--user needs a value"},
      {{"--include=yes"}, "--include takes no value"},
  };
  for (const auto& c : cases) {
    CommandLine line = CallLine();
    Status status = line.Parse(c.args);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
  }
}

TEST(CommandLine, RequiresTheState) {
  // Parse accepts a missing and an empty state alike; only State refuses them. Code that needs the
  // folder must therefore check the status of State as well as that of Parse.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--state="}}) {
    CommandLine line = CallLine();
    ASSERT_TRUE(line.Parse(args).ok());
    std::string state;
    Status status = line.State(&state);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find("--state DIR is required"), std::string::npos);
  }
}

TEST(CommandLine, HelpListsEveryOption) {
  // Help needs no Parse before it. The text must also show `--state DIR` and `--help`, which
  // CallLine does not declare itself.
  std::string help = CallLine().Help();
  for (const char* part : {"vexo-webapi call API VERSION METHOD", "Runs one call.", "--state DIR",
                           "--user NAME", "--include", "--file FIELD=PATH", "--help"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part << " missing from:\n" << help;
  }
}

}  // namespace
