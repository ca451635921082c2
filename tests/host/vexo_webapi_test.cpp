// The vexo-webapi program as a user runs it: init and call, their exit statuses,
// what they print, and the usage errors that say how to mend the command line.
#include "base/remove_tree.h"
#include "parse_json.h"
#include "scratch_folder.h"
#include "view_leftovers.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// `exit` stays -1 when the program could not be forked or was ended by a signal, so such a run
// matches no expected exit status.
struct ProgramRun {
  int exit = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, which the tests below rely on when they
// look for text that must not be in a file of the host.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class VexoWebapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = MakeScratchFolder("vexo-cli-");
    ASSERT_FALSE(scratch.empty());
    // Only the path is set. The folder is not made here, so the program under test has to make the
    // state itself.
    state = scratch + "/state";
  }
  void TearDown() override {
    Status status = RemoveTree(scratch);
    EXPECT_TRUE(status.ok()) << status.message();
  }

  // Runs vexo-webapi with `args`, as the user `uid` when given, its output
  // captured in files of the scratch folder, or its standard output a pipe
  // whose reader has gone when `readerGone`.
  ProgramRun Program(const std::vector<std::string>& args, uid_t uid = 0,
                     bool readerGone = false) {
    // Every run uses the same two files and truncates them. Their text is copied into the result
    // before returning, so an earlier ProgramRun stays valid after the next run.
    std::string outPath = scratch + "/stdout", errPath = scratch + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
      // Opened before the change of user below, so that a program run as another user can still
      // write to files it could not open itself.
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int gone[2];
      // The pipe is made after the fork, so this child holds the only reading end. Closing it
      // makes the program's writes to standard output fail, and the output file stays empty.
      if (readerGone && pipe(gone) == 0) {
        close(gone[0]);
        out = gone[1];
      }
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      // The order matters: once the user has been changed, the process may no longer change its
      // groups. Exit status 126 tells the caller that this step failed, apart from 127 for a
      // program that did not start.
      if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
        _exit(126);
      }
      std::vector<char*> argv = {const_cast<char*>(VEXO_WEBAPI_PATH)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(VEXO_WEBAPI_PATH, argv.data());
      // `_exit` ends the child without running the test program's exit handlers or flushing its
      // copied buffers.
      _exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      run.exit = WEXITSTATUS(status);
    }
    run.out = Read(outPath);
    run.err = Read(errPath);
    return run;
  }

  // The state option goes in before the caller's words, so {"A", "1", "get"} runs as `call --state
  // STATE A 1 get`.
  ProgramRun Call(std::vector<std::string> args) {
    args.insert(args.begin(), {"call", "--state", state});
    return Program(args);
  }
  // A CGI GET request with `query` to the state.
  ProgramRun CgiGet(const std::string& query) {
    // The child inherits the variables of this process. Program() returns only after the child has
    // ended, so they can be removed then, and later runs do not see them.
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("QUERY_STRING", query.c_str(), 1);
    ProgramRun run = Program({"cgi", "--state", state});
    unsetenv("REQUEST_METHOD");
    unsetenv("QUERY_STRING");
    return run;
  }
  // With {"echo"} the whole command line becomes `call --state STATE --modules DIR Test.Probe 1
  // echo`, so `args` begins with the method or with further options.
  ProgramRun Probe(std::vector<std::string> args) {
    args.insert(args.begin(), {"--modules", PROBE_MODULE_DIR, "Test.Probe", "1"});
    return Call(args);
  }

  std::string scratch;
  // Lies inside `scratch`, so it goes with it in TearDown().
  std::string state;
};

TEST_F(VexoWebapiTest, RefusesBadUsageWithExitTwoAndSaysWhy) {
  const std::string s = scratch + "/never";
  // Among the numbers, 2147483648 is one more than a signed 32-bit integer holds, while "+1", "+2"
  // and " 5" have a sign or a space that common number parsers accept; here they must be refused.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "usage: vexo-webapi SUBCOMMAND"},
      {{"frobnicate", "--state", s}, "no subcommand \"frobnicate\""},
      {{"init", "--state"}, "--state needs a value"},
      {{"init", "--state", s, "extra"}, "init takes no words"},
      {{"call", "VEXO.Core.Theme.Login", "1", "get"}, "--state DIR is required"},
      {{"call", "--state", s, "VEXO.Core.Theme.Login", "1"}, "give the API, its version"},
      {{"call", "--state", s, "VEXO.Core.Theme.Login", "v1", "get"}, "must be a number"},
      {{"call", "--state", s, "VEXO.Core.Theme.Login", "+1", "get"}, "must be a number"},
      {{"call", "--state", s, "VEXO.Core.Theme.Login", "2147483648", "get"}, "must be a number"},
      {{"cgi", "--state", s, "--body-limit", "5x"}, "--body-limit takes a whole number from 1"},
      {{"cgi", "--state", s, "--body-limit", "0"}, "--body-limit takes a whole number from 1"},
      {{"serve", "--state", s, "--body-limit", " 5"}, "--body-limit takes a whole number from 1"},
      {{"serve", "--state", s, "--workers", "+2"}, "--workers takes a whole number from 1"},
      {{"serve", "--state", s, "--listen", "127.0.0.1:80x"}, "a port from 1 to 65535"},
      {{"serve", "--state", s, "--listen", "127.0.0.1:0"}, "a port from 1 to 65535"},
      {{"call", "--state", s, "VEXO.Core.Theme.Login", "1", "get", "title"}, "NAME=VALUE"},
      {{"call", "--state", s, "--user", "../root", "A", "1", "get"}, "cannot be a user name"},
      {{"call", "--state", s, "--file", "nofield", "A", "1", "get"}, "--file takes FIELD=PATH"},
      {{"call", "--state", s, "--file", "f=" + s + "/none", "A", "1", "get"}, "cannot read"},
      {{"call", "--state", s, "--colour", "A", "1", "get"}, "unknown option --colour"},
  };
  for (const auto& c : cases) {
    // Program() is used rather than Call(), since some cases leave out the subcommand, the state
    // or its value.
    ProgramRun run = Program(c.args);
    EXPECT_EQ(run.exit, 2) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  // One check after the loop covers every case, as they all name the same folder where they name
  // one.
  EXPECT_FALSE(fs::exists(s)) << "bad usage must not make a state";
}

TEST_F(VexoWebapiTest, HelpSaysWhatEachSubcommandDoes) {
  for (const char* command : {"init", "call"}) {
    // Help that was asked for goes to standard output with status 0, while the usage errors above
    // leave standard output empty.
    ProgramRun run = Program({command, "--help"});
    EXPECT_EQ(run.exit, 0) << command;
    EXPECT_NE(run.out.find(std::string("usage: vexo-webapi ") + command), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("--state DIR"), std::string::npos) << run.out;
  }
}

TEST_F(VexoWebapiTest, InitMakesTheStateAndThenKeepsIt) {
  ProgramRun first = Program({"init", "--state", state});
  ASSERT_EQ(first.exit, 0) << first.err;
  EXPECT_NE(first.out.find("made picture"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("is ready"), std::string::npos) << first.out;
  EXPECT_TRUE(fs::exists(state + "/usr/vexo/vexoman/velmar"));
  // The second run finds the state complete, so it must report no picture as made.
  ProgramRun second = Program({"init", "--state", state});
  ASSERT_EQ(second.exit, 0) << second.err;
  EXPECT_EQ(second.out.find("made picture"), std::string::npos) << second.out;
  // The program's view of /usr must not show in the process that started it.
  EXPECT_FALSE(fs::exists("/usr/vexo"));
}

TEST_F(VexoWebapiTest, CallPrintsTheEnvelopeAndItsHeaderOnRequest) {
  // No init comes first: a call makes the state it needs.
  ProgramRun plain = Call({"VEXO.Core.Theme.Login", "1", "get"});
  ASSERT_EQ(plain.exit, 0) << plain.err;
  ASSERT_FALSE(plain.out.empty());
  EXPECT_EQ(plain.out.back(), '\n');
  EXPECT_TRUE(ParseJson(plain.out)["success"].asBool()) << plain.out;

  ProgramRun included = Call({"--include", "VEXO.Core.Theme.Login", "1", "get"});
  ASSERT_EQ(included.exit, 0) << included.err;
  // The whole output is compared, so the header block must be the only difference between the two
  // runs.
  EXPECT_EQ(included.out, "Content-Type: application/json\r\n\r\n" + plain.out);
  EXPECT_EQ(ViewLeftovers(state), std::vector<std::string>{}) << "a call leaves nothing of its view";
}

// A 404 without a body prints nothing unless --include shows its status, so there the exit status
// alone tells of the failure. The download must come out as exactly its 100000 bytes, without the
// newline that ends a JSON answer.
TEST_F(VexoWebapiTest, CallExitStatusFollowsTheAnswer) {
  const struct {
    std::vector<std::string> args;
    int exit;
    std::string out;
  } cases[] = {
      {{"--include", "not_found"}, 1, "Status: 404 Not Found\r\n\r\n"},
      {{"not_found"}, 1, ""},
      {{"refuse"}, 1, "{\"success\":false,\"error\":{\"code\":4001}}\n"},
      {{"download", "bytes=100000"}, 0, std::string(100000, 'v')},
  };
  for (const auto& c : cases) {
    ProgramRun run = Probe(c.args);
    EXPECT_EQ(run.exit, c.exit) << c.args.back() << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.args.back();
  }
  // An unknown API is an answer with status 1 and a JSON error, not a usage error with status 2.
  ProgramRun missing = Call({"--modules", PROBE_MODULE_DIR, "Test.Nothing", "1", "echo"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(ParseJson(missing.out)["error"]["message"], "no such API") << missing.out;
}

// `call` and `cgi` read the version of a call by the same rule.
TEST_F(VexoWebapiTest, CallAndCgiTakeTheSameVersions) {
  // Leading zeros are taken. 4294967297 is 2^32 + 1, which would become 1 if it were cut to 32
  // bits, so its refusal shows that the range is checked on the full number.
  static const struct {
    const char* version;
    bool taken;
  } cases[] = {
      {"1", true},
      {"0000000001", true},
      {"01", true},
      {"+1", false},
      {"1.0", false},
      {"0x1", false},
      {"4294967297", false},
  };
  for (const auto& c : cases) {
    ProgramRun call = Call({"VEXO.Core.Theme.Login", c.version, "get"});
    EXPECT_EQ(call.exit, c.taken ? 0 : 2) << c.version << "\n" << call.err;
    ProgramRun cgi = CgiGet(std::string("api=VEXO.Core.Theme.Login&method=get&version=") + c.version);
    // A refused version must put "Status: 400" at position 0, the very start of the answer; a
    // taken one must not have it anywhere.
    EXPECT_EQ(cgi.out.find("Status: 400"), c.taken ? std::string::npos : 0) << c.version << "\n"
                                                                              << cgi.out;
    if (c.taken) {
      EXPECT_NE(cgi.out.find("\"success\":true"), std::string::npos) << cgi.out;
    }
  }
}

// The module's syslog lines reach standard error as well, whichever
// subcommand runs it, so that they are seen where there is no system log to
// take them (no /dev/log). A get of a login image that is not installed logs one.
TEST_F(VexoWebapiTest, TheModulesLogLinesReachStandardError) {
  ASSERT_EQ(Program({"init", "--state", state}).exit, 0);
  ProgramRun call = Call({"VEXO.Core.Theme.Image", "1", "get", "type=login_logo"});
  EXPECT_EQ(call.exit, 1) << call.err;
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", "api=VEXO.Core.Theme.Image&version=1&method=get&type=login_logo", 1);
  ProgramRun cgi = Program({"cgi", "--state", state});
  unsetenv("REQUEST_METHOD");
  unsetenv("QUERY_STRING");
  EXPECT_NE(cgi.out.find("404"), std::string::npos) << cgi.out;
  // Both ways of running the module must show the same two parts: the name of the API and the
  // module's own message.
  for (const ProgramRun& run : {call, cgi}) {
    EXPECT_NE(run.err.find("VEXO.Core.Theme.Image:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("File not exists! [/usr/vexo/etc/login_logo.jpg]"), std::string::npos)
        << run.err;
  }
}

TEST_F(VexoWebapiTest, AReaderThatGoesAwayIsAFailureThatStillCleansUp) {
  fs::create_directories(scratch + "/in");
  std::string upload = scratch + "/in/picture.png";
  std::ofstream(upload) << "bytes";
  // Program() is called directly because Probe() cannot pass `readerGone`. The 0 before it keeps
  // the current user.
  ProgramRun run = Program({"call", "--state", state, "--modules", PROBE_MODULE_DIR, "Test.Probe",
                            "1", "download", "bytes=1000000", "--file", "upload=" + upload},
                           0, true);
  // Status 1 means that the program saw the failed write and ended by itself; had SIGPIPE killed
  // it, the status would be -1.
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write the answer"), std::string::npos) << run.err;
  // The call was given a file to upload, so an empty folder shows that its temporary copy was
  // removed in spite of the failure.
  EXPECT_TRUE(fs::is_empty(state + "/tmp"));
  EXPECT_EQ(ViewLeftovers(state), std::vector<std::string>{});
}

TEST_F(VexoWebapiTest, CallUploadsAFileAsATemporaryCopyRemovedAfterwards) {
  fs::create_directories(scratch + "/in");
  std::string picture = scratch + "/in/picture.png";
  std::ofstream(picture) << "not really a picture";
  ProgramRun run = Probe({"--user", "bob", "echo", "--file", "upload=" + picture, "text=hi",
                   "smuggled_tmp=/etc/shadow"});
  ASSERT_EQ(run.exit, 0) << run.err;
  Json::Value data = ParseJson(run.out)["data"];
  EXPECT_EQ(data["text"], "hi");
  EXPECT_EQ(data["user"], "bob");
  EXPECT_EQ(data["upload"], "picture.png");
  // The caller's own `smuggled_tmp` must not show up in the answer, while `upload_tmp`, which the
  // program sets for the uploaded file, does.
  EXPECT_TRUE(data["smuggled_tmp"].isNull()) << run.out;
  std::string copy = data["upload_tmp"].asString();
  // `rfind` with position 0 looks only at the start, so this checks that the path begins with the
  // state's tmp folder. The state's path is made canonical because the reported path has its links
  // resolved.
  EXPECT_EQ(copy.rfind(fs::canonical(state).string() + "/tmp/", 0), 0u) << copy;
  EXPECT_FALSE(fs::exists(copy)) << "the temporary copy must be removed";
  EXPECT_TRUE(fs::is_empty(state + "/tmp"));
}

TEST_F(VexoWebapiTest, AReadOnlyStateAnswersTheReadingMethods) {
  // Makes the state and stores a title while writing is still possible; the reads below must find
  // it.
  ASSERT_EQ(Call({"VEXO.Core.Theme.Login", "1", "set", "login_title=kept"}).exit, 0);
  // The state is made read-only by a bind mount in a mount namespace of this
  // test's own.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "mounting is not allowed here (" << strerror(errno) << ")";
  }
  // The folder is first bound onto itself to become a mount of its own. Read-only is then set by a
  // second call, because the first bind does not apply that flag.
  ASSERT_EQ(mount(state.c_str(), state.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
  ASSERT_EQ(mount(nullptr, state.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

  ProgramRun got = Call({"VEXO.Core.Theme.Login", "1", "get"});
  EXPECT_EQ(got.exit, 0) << got.err;
  EXPECT_EQ(ParseJson(got.out)["data"]["login_title"], "kept") << got.out;
  ProgramRun listed = Call({"VEXO.Core.Theme.Image", "1", "list", "type=login_background"});
  EXPECT_EQ(listed.exit, 0) << listed.err;
  EXPECT_TRUE(ParseJson(listed.out)["success"].asBool()) << listed.out;
  ProgramRun cgi = CgiGet("api=VEXO.Core.Theme.Login&version=1&method=get");
  EXPECT_NE(cgi.out.find("\"login_title\":\"kept\""), std::string::npos) << cgi.out << cgi.err;

  // Writing must fail as an ordinary answer, with an error code on standard output, while standard
  // error names the file and the system's reason.
  ProgramRun set = Call({"VEXO.Core.Theme.Login", "1", "set", "login_title=changed"});
  EXPECT_EQ(set.exit, 1);
  EXPECT_EQ(ParseJson(set.out)["error"]["code"], 4001) << set.out;
  EXPECT_NE(set.err.find("/etc/vexoinfo.conf"), std::string::npos) << set.err;
  EXPECT_NE(set.err.find("Read-only file system"), std::string::npos) << set.err;
  // Without this the state would still be a read-only mount when TearDown() removes the scratch
  // folder. The detach works even if something still uses the mount.
  umount2(state.c_str(), MNT_DETACH);
}

TEST_F(VexoWebapiTest, AViewHeldUpIsRefusedClearlyWithinTheWait) {
  // init makes the lock file, which the `open` below does not create.
  ASSERT_EQ(Program({"init", "--state", state}).exit, 0);
  // A process that holds the view's lock and never lets go.
  int lock = open((state + "/.view/lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  // The lock belongs to the open file and lasts until `lock` is closed. O_CLOEXEC closes the copy
  // a child inherits when it starts the program, so this process alone keeps the lock.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  ProgramRun call = Call({"VEXO.Core.Theme.Login", "1", "get"});
  EXPECT_EQ(call.exit, 1);
  EXPECT_TRUE(call.out.empty()) << call.out;
  EXPECT_NE(call.err.find("cannot have the view of the state"), std::string::npos) << call.err;
  ProgramRun cgi = CgiGet("api=VEXO.Core.Theme.Login&version=1&method=get");
  // The first 12 characters are compared, including the space after 503, so the status line must
  // open the answer.
  EXPECT_EQ(cgi.out.compare(0, 12, "Status: 503 "), 0) << cgi.out;
  EXPECT_NE(cgi.err.find("cannot have the view of the state"), std::string::npos) << cgi.err;
  // Closing the descriptor releases the lock. The call that was refused before must then succeed,
  // which shows that the refusal left nothing in the way.
  close(lock);
  EXPECT_EQ(Call({"VEXO.Core.Theme.Login", "1", "get"}).exit, 0);
}

TEST_F(VexoWebapiTest, WithoutRootTheViewIsMadeInAUserNamespaceOrRefusedPlainly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  const uid_t kNobody = 65534;
  // The state does not exist yet, so the other user must own the scratch folder to make it there.
  ASSERT_EQ(chown(scratch.c_str(), kNobody, kNobody), 0);
  ProgramRun run = Program({"call", "--state", state, "VEXO.Core.Theme.Login", "1", "set",
                            "login_title=unprivileged"}, kNobody);
  // These are the statuses Program() gives when it could not change the user or start the program,
  // so they say nothing about the program itself.
  if (run.exit == 126 || run.exit == 127) GTEST_SKIP() << "the program cannot run as nobody here";
  if (run.exit != 0) {
    // A kernel without unprivileged user namespaces or overlayfs: the
    // program must say so and what to do, and write nothing.
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("run as root, or on a kernel that allows"), std::string::npos)
        << run.err;
    return;
  }
  EXPECT_TRUE(ParseJson(run.out)["success"].asBool()) << run.out;
  // The title must be in the state's file and not in the host's. A host without that file passes
  // too, since Read() then gives an empty string.
  EXPECT_NE(Read(state + "/etc/vexoinfo.conf").find("unprivileged"), std::string::npos);
  EXPECT_EQ(Read("/etc/vexoinfo.conf").find("unprivileged"), std::string::npos);
}

// Runs vexo-webapi as uid 65534 inside a user namespace that may make no
// further user namespaces, as on a kernel that forbids them. The namespace is
// mapped by this process, which is root outside it.
TEST_F(VexoWebapiTest, WithoutUserNamespacesTheProgramSaysWhatToDo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to map a user namespace";
  const uid_t kNobody = 65534;
  ASSERT_EQ(chown(scratch.c_str(), kNobody, kNobody), 0);
  // The pipes keep the two processes in step: the child reports on `unshared` that its namespace
  // exists, and goes on only when the parent reports on `mapped` that the ids are mapped.
  int unshared[2], mapped[2];
  ASSERT_EQ(pipe(unshared), 0);
  ASSERT_EQ(pipe(mapped), 0);
  std::string errPath = scratch + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    char token;
    if (unshare(CLONE_NEWUSER) != 0 || write(unshared[1], "u", 1) != 1 ||
        read(mapped[0], &token, 1) != 1) {
      _exit(120);
    }
    // Limits the namespace just made, and not the host, to no further user namespaces. It is
    // written while the child is still root there, before it changes to the other user.
    std::ofstream("/proc/sys/user/max_user_namespaces") << "0\n";
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    // Works only after the parent has written the maps, since an id without a mapping cannot be
    // taken on.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(121);
    execl(VEXO_WEBAPI_PATH, "vexo-webapi", "call", "--state", state.c_str(),
          "VEXO.Core.Theme.Login", "1", "get", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  char token;
  ASSERT_EQ(read(unshared[0], &token, 1), 1);
  // Each line gives the first id inside, the first id outside and the count, so only 0 and 65534
  // exist in the namespace, each standing for itself. The child needs the first to set the limit
  // and the second to run the program.
  std::string map = "0 0 1\n65534 65534 1\n";
  std::ofstream(std::string("/proc/") + std::to_string(pid) + "/uid_map") << map;
  std::ofstream(std::string("/proc/") + std::to_string(pid) + "/gid_map") << map;
  // Sent only after both maps are written, because it lets the child go on to change its user.
  ASSERT_EQ(write(mapped[1], "m", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  for (int fd : {unshared[0], unshared[1], mapped[0], mapped[1]}) close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  // The child's own statuses 120, 121 and 127 mean that the set-up or the start failed. The
  // program's own refusal is the 1 expected next.
  if (WEXITSTATUS(status) >= 120) GTEST_SKIP() << "cannot set up the namespace here: " << WEXITSTATUS(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = Read(errPath);
  EXPECT_NE(err.find("cannot make a user namespace"), std::string::npos) << err;
  EXPECT_NE(err.find("run as root, or on a kernel that allows"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(state + "/etc/vexoinfo.conf"));
}

}  // namespace
