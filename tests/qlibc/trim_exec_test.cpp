// Trimming in place, and running programs directly: exit statuses, signals,
// arguments passed literally, and the child's standard output kept off ours.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qlibc.h"
#include "read_file.h"
#include "scratch_folder.h"

namespace {

// The trim works in the caller's buffer and returns the new length, so each case checks both: "  a
// b  " must leave "a b" and return 3. Whitespace between words stays, and so do the bytes C2 A0, a
// no-break space in UTF-8, because only ASCII whitespace counts.
TEST(TrimTest, BothEnds) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"", ""},
      {"   ", ""},
      {"x", "x"},
      {"\t\n\v\f\r x\r\n", "x"},
      {"inner  \t space", "inner  \t space"},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
  };
  for (const auto& c : cases) {
    // The trim writes to its argument, so it needs a copy; a string literal must not be modified.
    // For "" the address is that of the terminator, still a valid empty string.
    std::string buffer = c.in;
    int length = QLIBCStrTrimSpace(&buffer[0], 0);
    EXPECT_STREQ(buffer.c_str(), c.out) << '"' << c.in << '"';
    EXPECT_EQ(length, static_cast<int>(strlen(c.out))) << '"' << c.in << '"';
  }
  EXPECT_LT(QLIBCStrTrimSpace(nullptr, 0), 0);
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("qlibc_exec_");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ExecTest, Results) {
  struct {
    const char* name;
    const char* path;
    const char* args[3];
    bool success;
  } cases[] = {
      {"true", "/bin/true", {}, true},
      {"false", "/bin/false", {}, false},
      {"exit 3", "/bin/sh", {"-c", "exit 3"}, false},
      {"missing program", "/nonexistent/program", {}, false},
      {"a folder", "/", {}, false},
      {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, false},
      {"no PATH search", "true", {}, false},
  };
  for (const auto& c : cases) {
    // Unset entries of args are null pointers, so the first of them ends the argument list: "exit
    // 3" passes two arguments, "true" none. The literal nullptr closes the list when all three are
    // set.
    int rc = QLIBCExec(c.path, c.args[0], c.args[1], c.args[2], nullptr);
    if (c.success) {
      EXPECT_EQ(rc, 0) << c.name;
    } else {
      // A non-zero exit, a death by signal and a program that cannot be started are all reported
      // as a negative result, never as the child's own status.
      EXPECT_LT(rc, 0) << c.name;
    }
  }
  EXPECT_LT(QLIBCExec(nullptr, nullptr), 0);
}

TEST_F(ExecTest, ArgumentsPassedLiterally) {
  std::string out = dir_ + "/args";
  std::string marker = dir_ + "/marker";
  std::string hostile = "a b; touch " + marker + " $(touch " + marker + ") `id` *";
  // After -c and the script, sh takes the next argument as $0, so the output path is the
  // redirection's target and "$@" starts at the hostile text. printf repeats its format for each
  // argument, which ends each one with "|", the empty one too.
  ASSERT_EQ(QLIBCExec("/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.c_str(), hostile.c_str(),
                      "", "two\nlines", nullptr),
            0);
  EXPECT_EQ(ReadFile(out), hostile + "||two\nlines|");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ExecTest, ChildOutputGoesToStandardError) {
  std::string outPath = dir_ + "/stdout";
  std::string errPath = dir_ + "/stderr";
  // Text still buffered by stdio would otherwise be flushed into the two files once the
  // descriptors point there.
  fflush(stdout);
  fflush(stderr);
  int savedOut = dup(STDOUT_FILENO);
  int savedErr = dup(STDERR_FILENO);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  int rc = QLIBCExec("/bin/sh", "-c", "echo to-stdout; echo to-stderr >&2", nullptr);
  // The real descriptors come back before any expectation runs, so that a failure message reaches
  // the terminal and not the files under test.
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(out);
  close(err);
  close(savedOut);
  close(savedErr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(outPath), "");
  EXPECT_EQ(ReadFile(errPath), "to-stdout\nto-stderr\n");
}

}  // namespace
