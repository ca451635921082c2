// Reading and writing single keys of a settings file: values that must come back
// exactly, lines that must stay as they were, and arguments that are refused.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "settings_fixture.h"
#include "sorted_names.h"

namespace {

// Counts newline characters, so a last line without one is not included.
size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(SettingsTest, HostileValuesRoundTrip) {
  std::string big;
  // 37 and 255 share no factor, so the bytes run through all of 1 to 255 before repeating: 1, 38,
  // 75 and so on. Zero never occurs, as it would end the C string early.
  for (int i = 0; i < 4000; ++i) big.push_back(static_cast<char>(1 + (i * 37) % 255));
  const std::string values[] = {
      "plain",
      "",
      "with \"quotes\"",
      "\"",
      "back\\slash",
      "ends in backslash\\",
      "\\",
      "\\\"",
      "line1\nline2",
      "x\nother=1",
      "x\nother=\"1\"",
      "\n",
      "cr\rlf\r\n",
      "tab\there",
      "\x01\x02\x1b\x1f\x7f",
      "=",
      "a=b=c",
      "  spaces  ",
      "caf\xc3\xa9",
      "\\x41 \\n \\t",
      "#not a comment",
      big,
  };
  // This neighbour must survive every write. Each value replaces the one before, so the file stays
  // at two lines; a newline stored raw would raise that count or make "other" appear.
  WriteFile("first=\"1\"\n");
  for (const std::string& value : values) {
    std::string shown = value.substr(0, 40);
    ASSERT_EQ(Set("key", value), 0) << shown;
    EXPECT_EQ(Get("key"), value) << shown;
    EXPECT_EQ(Get("other"), "<absent>") << shown;
    EXPECT_EQ(Get("first"), "1") << shown;
    EXPECT_EQ(CountLines(FileText()), 2u) << shown;
  }
}

TEST_F(SettingsTest, OtherLinesKeptByteForByte) {
  const std::string before = "# comment line\n\n";
  const std::string after =
      "\nnetwork.ip=10.0.0.2\r\n  indented=\"x\"\nbroken=\"unterminated\nkey only\n"
      "alphabet=\"z\"\ntail=\"t\"";
  WriteFile(before + "alpha=\"old\"" + after);

  ASSERT_EQ(Set("alpha", "new"), 0);
  EXPECT_EQ(FileText(), before + "alpha=\"new\"" + after);
  // The last line has no newline, so the write has to add one before the new key, or both would
  // run together.
  ASSERT_EQ(Set("added", "v"), 0);
  EXPECT_EQ(FileText(), before + "alpha=\"new\"" + after + "\nadded=\"v\"\n");
  // A line whose quote is never closed does not count as holding its key. It stays as it is, the
  // new line goes to the end, and the read below passes over the broken one to find it.
  ASSERT_EQ(Set("broken", "fixed"), 0);
  EXPECT_EQ(FileText(),
            before + "alpha=\"new\"" + after + "\nadded=\"v\"\nbroken=\"fixed\"\n");
  EXPECT_EQ(Get("broken"), "fixed");
}

TEST_F(SettingsTest, LinesAsRead) {
  // An unquoted value is taken literally, so its \n stays two characters, and only the line ending
  // is dropped. After a closing quote only blanks may follow, which is why "junk" has no value. In
  // quotes, \x41 gives "A" and \x4a and \x4A give "J", but \xZZ has no hex digits and just loses
  // its backslash, as \q does. Of two equal keys the first is read.
  WriteFile(
      "lead=\"first line\"\n"
      "network.ip=10.0.0.2\r\n"
      "unquoted=a \"b\" \\n c\n"
      "empty=\n"
      "empty_quoted=\"\"\n"
      "trail=\"v\" \t\r\n"
      "junk=\"v\"x\n"
      "broken=\"unterminated\n"
      "  indented=\"x\"\n"
      "spaced = \"x\"\n"
      "#commented=\"x\"\n"
      "alphabet=\"z\"\n"
      "dup=\"first\"\n"
      "dup=\"second\"\n"
      "later=\"found after odd lines\"\n"
      "hex=\"\\x41\\x4a\\x4A\\xZZ\"\n"
      "odd=\"a\\qb\"\n"
      "last=\"no newline\"");
  struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"lead", "first line"},
      {"network.ip", "10.0.0.2"},
      {"unquoted", "a \"b\" \\n c"},
      {"empty", ""},
      {"empty_quoted", ""},
      {"trail", "v"},
      {"junk", "<absent>"},
      {"broken", "<absent>"},
      {"indented", "<absent>"},
      {"spaced", "x"},
      {"commented", "<absent>"},
      {"alpha", "<absent>"},
      {"alphabet", "z"},
      {"dup", "first"},
      {"later", "found after odd lines"},
      {"hex", "AJJxZZ"},
      {"odd", "aqb"},
      {"last", "no newline"},
      {"missing", "<absent>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.key), c.value) << c.key;
}

// Lines as people write them by hand, with blanks around the "=": read like
// the written form, and replaced by a write instead of getting a second line.
TEST_F(SettingsTest, BlanksAroundTheEqualsSign) {
  // "keys" starts with the key under test and stands before it, so a match on the beginning alone
  // would hit the wrong line.
  const std::string head = "# by hand\nkeys = \"longer key\"\n";
  const std::string tail = "\nlater=\"l\"\n";
  const struct {
    const char* line;
    const char* value;  // what the read gives for "key"
  } cases[] = {
      {"key = \"value\"", "value"},
      {"key\t=\t\"value\" \r", "value"},
      {"key  =\"  padded  \"", "  padded  "},
      {"key= \"\"", ""},
      {"key = plain words", "plain words"},
      {"key =", ""},
      {"key = \"unterminated", "<absent>"},
      {"key \"value\"", "<absent>"},
      {"key - = \"value\"", "<absent>"},
  };
  for (const auto& c : cases) {
    WriteFile(head + c.line + tail);
    EXPECT_EQ(Get("key"), c.value) << c.line;
    EXPECT_EQ(Get("keys"), "longer key") << c.line;
    ASSERT_EQ(Set("key", "new"), 0) << c.line;
    // A line that the read does not accept is kept and the key is added at the end. An accepted
    // one is replaced whole, blanks included: "key =" reads as empty, which still counts as found.
    const std::string written = std::string(c.value) == "<absent>"
                                    ? head + c.line + tail + "key=\"new\"\n"
                                    : head + "key=\"new\"" + tail;
    EXPECT_EQ(FileText(), written) << c.line;
  }
}

TEST_F(SettingsTest, LargeFilesReadWhole) {
  const std::string head = "first=\"1\"\n";
  const std::string tail = "last=\"end\"\n";
  for (size_t size : {65535u, 65536u, 65537u, 300u * 1024}) {
    std::string filler;
    for (int i = 0; filler.size() + 100 < size - head.size() - tail.size(); ++i) {
      filler += "filler_" + std::to_string(i) + "=\"" + std::string(40, 'f') + "\"\n";
    }
    // Fills up to the exact size with one comment line; the 2 stands for "#" and the newline. The
    // loop stops with 46 to 100 bytes to spare, so the unsigned subtraction cannot wrap.
    filler += "#" + std::string(size - head.size() - tail.size() - filler.size() - 2, '-') + "\n";
    ASSERT_EQ(head.size() + filler.size() + tail.size(), size);
    WriteFile(head + filler + tail);
    EXPECT_EQ(Get("first"), "1") << size;
    EXPECT_EQ(Get("last"), "end") << size;
    ASSERT_EQ(Set("first", "2"), 0) << size;
    EXPECT_EQ(FileText(), "first=\"2\"\n" + filler + tail) << size;
  }
}

// The new value takes the place of the first duplicate and the later ones go, even the unquoted
// last line without a newline.
TEST_F(SettingsTest, DuplicateKeyWriteLeavesOneLine) {
  WriteFile("a=\"1\"\ndup=\"first\"\nb=\"2\"\ndup=\"second\"\nc=\"3\"\ndup=third");
  ASSERT_EQ(Set("dup", "new"), 0);
  EXPECT_EQ(FileText(), "a=\"1\"\ndup=\"new\"\nb=\"2\"\nc=\"3\"\n");
}

// The size includes the closing zero, so 10 leaves room for nine characters. It counts decoded
// characters: the four quotes take eight bytes in the file but fit into 5. With size 1 the result
// is empty yet still counts as found, since Get() would turn a 0 into "<absent>".
TEST_F(SettingsTest, ValueCutToBuffer) {
  WriteFile("k=\"abcdefghij\"\nq=\"\\\"\\\"\\\"\\\"\"\n");
  struct {
    const char* key;
    int size;
    const char* value;
  } cases[] = {
      {"k", 11, "abcdefghij"}, {"k", 10, "abcdefghi"}, {"k", 8, "abcdefg"},
      {"k", 1, ""},            {"q", 3, "\"\""},      {"q", 5, "\"\"\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.key, c.size), c.value) << c.key << " " << c.size;
}

// A missing file, folder or key is an answer of 0 and not an error, and a default put into the
// buffer beforehand survives.
TEST_F(SettingsTest, MissingFileOrKeyLeavesBufferAlone) {
  char buffer[8] = "keep";
  EXPECT_EQ(QLIBCFileGetKeyValue(file_.c_str(), "k", buffer, sizeof buffer, 0), 0);
  WriteFile("other=\"x\"\n");
  EXPECT_EQ(QLIBCFileGetKeyValue(file_.c_str(), "k", buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(buffer, "keep");
  std::string inMissingFolder = dir_ + "/nope/settings.conf";
  EXPECT_EQ(QLIBCFileGetKeyValue(inMissingFolder.c_str(), "k", buffer, sizeof buffer, 0), 0);
}

TEST_F(SettingsTest, BadArgumentsRefused) {
  WriteFile("k=\"v\"\n");
  char buffer[16];
  const char* file = file_.c_str();
  EXPECT_LT(QLIBCFileGetKeyValue(nullptr, "k", buffer, 16, 0), 0);
  EXPECT_LT(QLIBCFileGetKeyValue(file, nullptr, buffer, 16, 0), 0);
  EXPECT_LT(QLIBCFileGetKeyValue(file, "k", nullptr, 16, 0), 0);
  EXPECT_LT(QLIBCFileGetKeyValue(file, "k", buffer, 0, 0), 0);
  EXPECT_LT(QLIBCFileGetKeyValue(file, "k", buffer, -1, 0), 0);
  EXPECT_LT(QLIBCFileGetKeyValue(file, "k", buffer, 16, 1), 0);
  EXPECT_LT(QLIBCFileGetKeyValue(dir_.c_str(), "k", buffer, 16, 0), 0);
  EXPECT_LT(QLIBCFileSetKeyValue(nullptr, "k", "v"), 0);
  EXPECT_LT(QLIBCFileSetKeyValue(file, nullptr, "v"), 0);
  EXPECT_LT(QLIBCFileSetKeyValue(file, "k", nullptr), 0);

  // The last one is one character over the limit, as 255 is accepted below. Reading a bad key must
  // give an error and not just "<absent>".
  const std::string badKeys[] = {"", "a b", "a=b", "a\"", "a\nb", "ä", std::string(256, 'k')};
  for (const std::string& key : badKeys) {
    EXPECT_EQ(Get(key), "<error>") << key;
    EXPECT_LT(Set(key, "x"), 0) << key;
  }
  EXPECT_EQ(FileText(), "k=\"v\"\n");
  const std::string goodKeys[] = {"A-z_0.9", std::string(255, 'k')};
  for (const std::string& key : goodKeys) {
    EXPECT_EQ(Set(key, "ok"), 0) << key;
    EXPECT_EQ(Get(key), "ok") << key;
  }
}

TEST_F(SettingsTest, NewFileModeKeptModeNoLeftovers) {
  // A copy left by a writer killed before its rename, and two files that only
  // look alike.
  for (const char* name : {"settings.conf.new.a1B2c3", "settings.conf.new.keep", "x.new.a1B2c3"}) {
    std::ofstream(dir_ + "/" + name) << "x";
  }
  ASSERT_EQ(Set("k", "v"), 0);
  EXPECT_EQ(FileText(), "k=\"v\"\n");
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // A write replaces the file by a rename, so the old mode has to be carried over to the new copy.
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  ASSERT_EQ(Set("k", "w"), 0);
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Only the copy with the six-character ending beside this file's name is removed. The lock file
  // stays after a write.
  EXPECT_EQ(SortedNames(dir_), (std::vector<std::string>{"settings.conf", "settings.conf.lock",
                                              "settings.conf.new.keep", "x.new.a1B2c3"}));
}

TEST_F(SettingsTest, MissingFolderFails) {
  std::string file = dir_ + "/nope/settings.conf";
  EXPECT_LT(QLIBCFileSetKeyValue(file.c_str(), "k", "v"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/nope"));
}

// Every write rewrites the whole file, so a writer working from a text read before another's
// rename would drop that other's key.
TEST_F(SettingsTest, ConcurrentWritersOfDifferentKeys) {
  constexpr int kWriters = 8;
  constexpr int kKeysEach = 15;
  WriteFile("# shared\n");
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int k = 0; k < kKeysEach; ++k) {
        std::string key = "w" + std::to_string(w) + "_k" + std::to_string(k);
        failures += Set(key, "value of " + key) != 0;
      }
      // Leaves without running TearDown, which would delete the folder under the other writers.
      // The exit status carries the failures, because a check made in the child would not reach
      // the parent's results.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      std::string key = "w" + std::to_string(w) + "_k" + std::to_string(k);
      EXPECT_EQ(Get(key), "value of " + key);
    }
  }
  // One comment and 8 * 15 keys make 121 lines, so no key was written twice.
  EXPECT_EQ(CountLines(FileText()), static_cast<size_t>(1 + kWriters * kKeysEach));
}

}  // namespace
