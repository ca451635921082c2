// `vexo-webapi user` and `vexo-webapi share` through the built program, as a
// script runs them: options in any order, passwords on standard input, help,
// and the exit statuses and messages of mistakes.
#include "run_program.h"
#include "state/user_store.h"
#include "temp_state.h"

#include "share_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The built program, handed to the test by CTest.
std::string Program() {
  // An unset variable becomes an empty string, which SetUp turns into a clear failure before any
  // test tries to run it.
  const char* path = std::getenv("VEXO_WEBAPI");
  return path != nullptr ? path : "";
}

class CliTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body.
  void SetUp() override { ASSERT_FALSE(Program().empty()) << "VEXO_WEBAPI is not set"; }

  // Unlike the options, the program path has a fixed place: RunProgram spawns argv[0]. --state is
  // left to each test, because its place on the command line, or its absence, is part of what is
  // tested.
  ProgramResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), Program());
    return RunProgram(args, input);
  }
  std::string Describe(const ProgramResult& result) const {
    return "status " + std::to_string(result.status) + "\nout: " + result.out + "\nerr: " + result.err;
  }

  TempState state;
  // Declared after `state`, since members are initialised in this order and the store needs the
  // path. It works on the same folder as the program, so tests can prepare users and check results
  // without going through the command line.
  UserStore store{state.path()};
};

TEST_F(CliTest, OptionsInAnyOrder) {
  // The name stands before, between and after the options, and --state is given both as two words
  // and with an equals sign.
  const std::vector<std::vector<std::string>> kOrders = {
      {"user", "add", "ann", "--admin", "--password-stdin", "--state", state.path()},
      {"user", "--state=" + state.path(), "add", "--password-stdin", "bea", "--admin"},
      {"user", "add", "--admin", "--state", state.path(), "cid", "--password-stdin"},
  };
  for (const auto& args : kOrders) {
    // The password is made from the last word of the command, so each user gets a different one:
    // the first row ends in the state path, the second in --admin, the third in --password-stdin.
    // The Verify calls below spell these out.
    ProgramResult result = Run(args, "pw of " + args.back() + "\n");
    EXPECT_EQ(result.status, 0) << Describe(result);
  }
  UserRecord user;
  for (const char* name : {"ann", "bea", "cid"}) {
    EXPECT_TRUE(store.Find(name, &user)) << name;
    EXPECT_TRUE(user.admin) << name;
  }
  EXPECT_TRUE(store.Verify("ann", "pw of " + state.path(), nullptr));
  EXPECT_TRUE(store.Verify("bea", "pw of --admin", nullptr));
  EXPECT_TRUE(store.Verify("cid", "pw of --password-stdin", nullptr));
}

TEST_F(CliTest, PasswordStdinTakesOneLine) {
  // Both the carriage return and the line feed are cut from the password, and the second line is
  // not used.
  ProgramResult added = Run({"user", "add", "dan", "--password-stdin", "--state", state.path()},
                            "first line\r\nsecond line\n");
  ASSERT_EQ(added.status, 0) << Describe(added);
  UserRecord user;
  EXPECT_TRUE(store.Verify("dan", "first line", &user));
  // Without --admin the new user is an ordinary one.
  EXPECT_FALSE(user.admin);

  // The input has no line end here: the end of the input closes the password just as well.
  ProgramResult changed = Run({"user", "passwd", "dan", "--state", state.path(), "--password-stdin"}, "new one");
  ASSERT_EQ(changed.status, 0) << Describe(changed);
  // A change replaces the old password, so it must stop working at once.
  EXPECT_FALSE(store.Verify("dan", "first line", nullptr));
  EXPECT_TRUE(store.Verify("dan", "new one", nullptr));
  // The users file must not hold the password in readable form.
  EXPECT_EQ(state.Read("host/users").find("new one"), std::string::npos);

  ProgramResult removed = Run({"user", "del", "--state", state.path(), "dan"});
  ASSERT_EQ(removed.status, 0) << Describe(removed);
  EXPECT_FALSE(store.Find("dan", nullptr));
}

TEST_F(CliTest, Mistakes) {
  // Eve is needed by the rows that add an existing user or change a password without saying where
  // it comes from.
  ASSERT_TRUE(store.Add("eve", "pw", false).ok());
  const std::string s = state.path();
  // Status 2 means that the command line itself is wrong: an unknown action or option, a missing
  // or surplus word. Status 1 means that it was understood but refused. The row for ".fay" without
  // --password-stdin expects the complaint about the name, so the name is checked before the
  // source of the password.
  struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string says;  // part of the message on standard error
  } const kCases[] = {
      {{"user", "add", "fay", "--state", s}, "pw\n", 1, "--password-stdin"},
      {{"user", "add", "eve", "--password-stdin", "--state", s}, "pw\n", 1, "exists"},
      {{"user", "add", "fay", "--password-stdin", "--state", s}, "", 1, "empty password"},
      {{"user", "add", "fay", "--password-stdin", "--state", s}, "\n", 1, "empty password"},
      {{"user", "add", ".fay", "--password-stdin", "--state", s}, "pw\n", 1, "user name"},
      {{"user", "add", ".fay", "--state", s}, "", 1, "user name"},
      {{"user", "add", "a/b", "--password-stdin", "--state", s}, "pw\n", 1, "user name"},
      {{"user", "add", "a:b", "--password-stdin", "--state", s}, "pw\n", 1, "user name"},
      {{"user", "add", "..", "--password-stdin", "--state", s}, "pw\n", 1, "user name"},
      {{"user", "del", "fay", "--state", s}, "", 1, "no user"},
      {{"user", "passwd", "fay", "--password-stdin", "--state", s}, "pw\n", 1, "no user"},
      {{"user", "passwd", "eve", "--state", s}, "pw\n", 1, "--password-stdin"},
      {{"user", "add", "fay", "--password-stdin"}, "pw\n", 2, "--state"},
      {{"user", "add", "--password-stdin", "--state", s}, "pw\n", 2, "NAME"},
      {{"user", "add", "fay", "gus", "--password-stdin", "--state", s}, "pw\n", 2, "NAME"},
      {{"user", "add", "fay", "--root", "--state", s}, "pw\n", 2, "--root"},
      {{"user", "rename", "eve", "--state", s}, "", 2, "rename"},
      {{"user"}, "", 2, "add"},
      {{"share", "add", ".x", "--state", s}, "", 1, "share name"},
      {{"share", "add", "a/b", "--state", s}, "", 1, "share name"},
      {{"share", "add", "Docs", "--allow", "*", "--state", s}, "", 1, "--allow"},
      {{"share", "add", "Docs", "--allow", "--state", s}, "", 2, "NAME"},
      {{"share", "add", "Docs", "eve", "--state", s}, "", 2, "--allow"},
      {{"share", "del", "Docs", "--state", s}, "", 2, "del"},
  };
  // The rows run in order on one state. Those that expect "no user" for fay would fail if an
  // earlier row had added her after all.
  for (const auto& c : kCases) {
    ProgramResult result = Run(c.args, c.input);
    // Put together once, as both expectations print it: without the arguments a failure would not
    // tell which row it belongs to.
    std::string row = testing::PrintToString(c.args) + "\n" + Describe(result);
    EXPECT_EQ(result.status, c.status) << row;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << row;
  }
  // After all the mistakes eve is still the only user and has her first password, although one row
  // tried to change it.
  std::vector<UserRecord> users = store.List();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].name, "eve");
  EXPECT_TRUE(store.Verify("eve", "pw", nullptr));
  ShareEntry entry;
  // Several rows name the share Docs, and none of them may have left a line for it.
  EXPECT_FALSE(FindShare(s + "/etc/vexo/shares.conf", "Docs", entry));
}

TEST_F(CliTest, HelpOfEachAction) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } kCases[] = {
      {{"user", "--help"}, "passwd"},
      {{"user", "add", "--help"}, "--password-stdin"},
      {{"user", "add", "--help"}, "--admin"},
      {{"user", "del", "--help"}, "NAME"},
      {{"user", "passwd", "--help"}, "--password-stdin"},
      {{"share", "--help"}, "--allow"},
      {{"share", "add", "--help"}, "--allow"},
      {{"--help"}, "share"},
  };
  // Help is an answer and not a mistake, so it exits 0 and is looked for on standard output, where
  // the messages of mistakes go to standard error. No row gives --state, so help has to work
  // without it.
  for (const auto& c : kCases) {
    ProgramResult result = Run(c.args);
    std::string row = testing::PrintToString(c.args) + "\n" + Describe(result);
    EXPECT_EQ(result.status, 0) << row;
    EXPECT_NE(result.out.find(c.says), std::string::npos) << row;
  }
  EXPECT_TRUE(store.List().empty());
}

TEST_F(CliTest, ShareAddWritesTheLineTheResolverReads) {
  ASSERT_TRUE(store.Add("eve", "pw", false).ok());
  // --allow is given twice, once as two words and once with an equals sign and a comma list. The
  // readers add up in the order given: eve, then zed and amy.
  ProgramResult first = Run({"share", "add", "Docs", "--allow", "eve", "--state", state.path(), "--allow=zed,amy"});
  ASSERT_EQ(first.status, 0) << Describe(first);
  // Zed has no account. That is worth a message but does not stop the command, which still exits 0
  // and stores the name. Eve exists, so she must not be mentioned.
  EXPECT_NE(first.err.find("zed"), std::string::npos) << "unknown readers are pointed out\n" << Describe(first);
  EXPECT_EQ(first.err.find("eve"), std::string::npos) << Describe(first);

  std::string sharesFile = state.path() + "/etc/vexo/shares.conf";
  ShareEntry entry;
  ASSERT_TRUE(FindShare(sharesFile, "Docs", entry)) << state.Read("etc/vexo/shares.conf");
  EXPECT_EQ(entry.readers, "eve,zed,amy");
  EXPECT_TRUE(MayRead(entry, "amy"));
  EXPECT_FALSE(MayRead(entry, "bob"));

  // Adding the same share again without --allow replaces the three readers by "*", so bob, refused
  // above, may now read.
  ProgramResult open = Run({"share", "--state", state.path(), "add", "Docs"});
  ASSERT_EQ(open.status, 0) << Describe(open);
  ASSERT_TRUE(FindShare(sharesFile, "Docs", entry));
  EXPECT_EQ(entry.readers, "*");
  EXPECT_TRUE(MayRead(entry, "bob"));
  // The line feed put in front lets a share on the very first line match "\nDocs\t" too. The first
  // and last match being the same means that there is no second line, and the lookup above has
  // shown that there is one.
  std::string text = "\n" + state.Read("etc/vexo/shares.conf");
  EXPECT_EQ(text.find("\nDocs\t"), text.rfind("\nDocs\t")) << "one line a share" << text;
}

}  // namespace
