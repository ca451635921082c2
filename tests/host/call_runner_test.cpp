// One call through the probe module: how each way of ending a call becomes an
// answer, and that standard output is the process's own again afterwards.
#include "base/anonymous_file.h"
#include "call/answer_output.h"
#include "call/call_runner.h"
#include "call/host_error.h"
#include "temp_state.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace {

// Every test gets a fresh output file, while one loaded probe module serves the whole test
// program. Run fills in a request and passes it to RunCall with the output's descriptor; Parse
// turns a JSON body into a value for the checks.
class CallRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Function-level statics load the folder once, at the first SetUp, and later tests reuse both
    // the set and its status. Loading again into the same set would fail, because ModuleSet
    // refuses a method that it already holds.
    static ModuleSet probe;
    static Status loaded = probe.LoadDir(PROBE_MODULE_DIR);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    modules = &probe;
    ASSERT_TRUE(OpenAnonymousFile("/tmp", &output).ok());
    // Borrowed from `output`, which keeps ownership, so the number is valid only as long as the
    // fixture lives.
    outputFd = output.get();
  }

  // Runs `method` of the probe; with `download`, a file the module sends goes there.
  CallAnswer Run(const std::string& method, CallRequest request = {}, UniqueFd* download = nullptr) {
    // An empty API, version 0 and an empty user stand for the defaults, so a test cannot send
    // those values through Run. The request is a copy: the caller's own stays unchanged and can be
    // used for another call.
    request.api = request.api.empty() ? "Test.Probe" : request.api;
    request.version = request.version == 0 ? 1 : request.version;
    request.method = method;
    request.user = request.user.empty() ? "alice" : request.user;
    return RunCall(*modules, request, outputFd, download);
  }

  static Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    // EXPECT, not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // After text that does not parse, the test is marked failed but goes on with whatever `value`
    // holds.
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << text;
    return value;
  }

  const ModuleSet* modules = nullptr;
  UniqueFd output;
  int outputFd = -1;
};

TEST_F(CallRunnerTest, HandsTheModuleParamsFilesUserAndPreferenceDir) {
  CallRequest request;
  // The client's `upload_tmp` collides with the name under which the file below hands over its
  // path. The handler must see /state/tmp/upload-1 there, not /x.
  request.params = {{"text", "hello"}, {"smuggled_tmp", "/etc/shadow"}, {"upload_tmp", "/x"}};
  request.files = {{"upload", "picture.png", "/state/tmp/upload-1"}};
  CallAnswer answer = Run("echo", request);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(answer.success);
  EXPECT_FALSE(answer.bodyInOutput);
  ASSERT_EQ(answer.headers.size(), 1u);
  EXPECT_EQ(answer.headers[0].first, "Content-Type");
  EXPECT_EQ(answer.headers[0].second, "application/json");
  Json::Value data = Parse(answer.body)["data"];
  EXPECT_EQ(data["text"], "hello");
  EXPECT_TRUE(data["smuggled_tmp"].isNull()) << "a client's _tmp parameter must be dropped";
  EXPECT_EQ(data["upload"], "picture.png");
  EXPECT_EQ(data["upload_tmp"], "/state/tmp/upload-1");
  EXPECT_EQ(data["user"], "alice");
  EXPECT_EQ(data["preference_dir"], "/usr/vexo/preference/alice");
}

TEST_F(CallRunnerTest, TurnsEachEndingIntoItsAnswer) {
  // A refusal by the module is still a 200, with the error in its JSON. An exception and a return
  // without an answer both become 500. `unfinished` switches the JSON output off and prints a
  // header line without the closing blank line, which gives 502.
  const struct {
    const char* method;
    int status;
    bool success;
    const char* inBody;
  } cases[] = {
      {"refuse", 200, false, "{\"success\":false,\"error\":{\"code\":4001}}"},
      {"throw", 500, false, "the module failed: probe exploded"},
      {"silent", 500, false, "without an answer"},
      {"unfinished", 502, false, "no end of its header"},
  };
  for (const auto& c : cases) {
    // Bytes left by an earlier case must not pass for this one's answer. ftruncate does not move
    // the file offset; that does not matter here, as `unfinished`, the only handler in the table
    // that prints, comes last.
    ASSERT_EQ(ftruncate(outputFd, 0), 0);
    CallAnswer answer = Run(c.method);
    EXPECT_EQ(answer.status, c.status) << c.method;
    EXPECT_EQ(answer.success, c.success) << c.method;
    EXPECT_NE(answer.body.find(c.inBody), std::string::npos) << c.method << ": " << answer.body;
  }
}

TEST_F(CallRunnerTest, SaysWhichPartOfTheNameMatchesNothing) {
  // Each row gets one step further through the name: API, then version, then method. The probe has
  // versions 1 and 2, and version 2 offers only `echo`, so `refuse` is missing there although
  // version 1 has it.
  const struct {
    const char* api;
    int version;
    const char* method;
    const char* message;
  } cases[] = {
      {"Test.Nothing", 1, "echo", "no such API"},
      {"Test.Probe", 3, "echo", "no such version"},
      {"Test.Probe", 2, "refuse", "no such method"},
  };
  for (const auto& c : cases) {
    CallRequest request;
    request.api = c.api;
    request.version = c.version;
    CallAnswer answer = Run(c.method, request);
    EXPECT_EQ(answer.status, 404) << c.message;
    Json::Value body = Parse(answer.body);
    EXPECT_EQ(body["success"], false);
    EXPECT_EQ(body["error"]["code"], 404);
    EXPECT_EQ(body["error"]["message"], c.message);
  }
}

TEST_F(CallRunnerTest, RefusesAUserNameThatWouldLeaveThePreferenceRoot) {
  // The name becomes the last part of /usr/vexo/preference/NAME. `../etc` would therefore lead to
  // /usr/vexo/etc, and `a/b` to a folder inside another user's.
  for (const char* user : {"../etc", ".hidden", "a/b"}) {
    CallRequest request;
    request.user = user;
    CallAnswer answer = Run("echo", request);
    EXPECT_EQ(answer.status, 400) << user;
    EXPECT_NE(answer.body.find("is not allowed"), std::string::npos) << answer.body;
  }
}

TEST_F(CallRunnerTest, LeavesADownloadInTheOutputFile) {
  // 10 MiB is 10485760 bytes, which the handler writes in 160 pieces of 64 KiB directly to
  // descriptor 1, after a header sent through stdio.
  const long long size = 10LL * 1024 * 1024;
  CallRequest request;
  request.params = {{"bytes", std::to_string(size)}};
  CallAnswer answer = Run("download", request);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(answer.success);
  EXPECT_TRUE(answer.bodyInOutput);
  EXPECT_TRUE(answer.body.empty());
  EXPECT_EQ(answer.bodyLength, size);
  struct stat info;
  ASSERT_EQ(fstat(outputFd, &info), 0);
  // The body must end exactly where the file ends. This holds whatever the length of the header
  // block before it, so the test needs no fixed offset.
  EXPECT_EQ(answer.bodyOffset + answer.bodyLength, info.st_size);
  EXPECT_EQ(CgiHeaderText(answer),
            "Content-Type: application/octet-stream\r\nContent-Length: 10485760\r\n\r\n");
}

TEST_F(CallRunnerTest, GivesTheModulesNotFoundWithItsStatusLine) {
  CallAnswer answer = Run("not_found");
  EXPECT_EQ(answer.status, 404);
  EXPECT_FALSE(answer.success);
  EXPECT_EQ(answer.bodyLength, 0);
  // The handler's text ends in "\r\n\r" and puts adds the "\n" that completes the blank line. The
  // Status line appears here, while the header text of a 200 answer has none.
  EXPECT_EQ(CgiHeaderText(answer), "Status: 404 Not Found\r\n\r\n");
}

TEST_F(CallRunnerTest, PutsStandardOutputBackWhateverTheHandlerDid) {
  // Descriptor 1 keeps its number wherever it leads, so the file behind it is compared by inode
  // and device together.
  struct stat before, after;
  ASSERT_EQ(fstat(STDOUT_FILENO, &before), 0);
  // These handlers leave in different ways: by returning, by an exception, after raw writes to
  // descriptor 1 and after output through stdio.
  for (const char* method : {"echo", "throw", "download", "not_found"}) {
    Run(method);
    ASSERT_EQ(fstat(STDOUT_FILENO, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << method;
    EXPECT_EQ(before.st_dev, after.st_dev) << method;
  }
  // The size is taken before printing and compared after the flush. Without fflush the text could
  // still sit in the stdio buffer, and a stdout that leads to the wrong file would go unnoticed.
  off_t written = lseek(outputFd, 0, SEEK_END);
  std::printf("after the calls\n");
  std::fflush(stdout);
  EXPECT_EQ(lseek(outputFd, 0, SEEK_END), written) << "stdout still leads to the output file";
}

// What the file of a body holds: `length` bytes from `offset`.
std::string BytesOf(int fd, long long offset, long long length) {
  // pread leaves the descriptor's offset alone, so looking at a body does not disturb later
  // writes. A short read gives a shorter string and a failed one an empty string, which then
  // differs from the expected bytes.
  std::string bytes(static_cast<size_t>(length), '\0');
  ssize_t got = pread(fd, &bytes[0], bytes.size(), offset);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// A failed fstat gives -1, which cannot be mistaken for the size of an empty file.
off_t SizeOf(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? info.st_size : -1;
}

// A file that the module sends reaches the front end as that very file: the
// call copies none of its bytes, into its output or anywhere else.
TEST_F(CallRunnerTest, HandsOverASentFileItselfNotACopy) {
  TempState folder;
  // 3 << 20 is 3145728 bytes, the Content-Length expected below.
  const std::string bytes(3 << 20, 'i');
  folder.Write("picture.png", bytes);
  const std::string path = folder.path() + "/picture.png";
  CallRequest request;
  request.params = {{"path", path}};
  UniqueFd download;
  CallAnswer answer = Run("send_file", request, &download);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(answer.success);
  EXPECT_TRUE(answer.bodyInOutput);
  ASSERT_TRUE(download.valid());
  // The same inode on the same device proves that the descriptor handed over is the original file;
  // equal bytes alone would also fit a copy.
  struct stat sent, original;
  ASSERT_EQ(fstat(download.get(), &sent), 0);
  ASSERT_EQ(stat(path.c_str(), &original), 0);
  EXPECT_EQ(sent.st_ino, original.st_ino);
  EXPECT_EQ(sent.st_dev, original.st_dev);
  EXPECT_EQ(SizeOf(outputFd), 0) << "nothing copied into the output";
  EXPECT_EQ(CgiHeaderText(answer),
            "Content-Type: image/png\r\nContent-Length: 3145728\r\nX-Content-Type-Options: nosniff\r\n\r\n");
  // Comparing inside EXPECT_TRUE keeps two strings of 3 MiB out of the failure message.
  EXPECT_TRUE(BytesOf(download.get(), answer.bodyOffset, answer.bodyLength) == bytes);
}

// Where the module wrote something before the file, or the front end takes no
// file, the file goes into the output after it, as onto standard output.
TEST_F(CallRunnerTest, ASentFileGoesIntoTheOutputWhereItCannotGoAlone) {
  TempState folder;
  folder.Write("picture.png", "the picture");
  // Either condition alone forces the copy: the first row accepts a file but has already written a
  // header line, the second has written nothing but passes a null `download`. In both, the 11
  // bytes of "the picture" end up in the output and `download` stays invalid.
  const struct {
    const char* what;
    const char* before;
    bool takeDownload;
    const char* headers;
  } cases[] = {
      {"after a header line", "X-Note: 1\r\n", true,
       "X-Note: 1\r\nContent-Type: image/png\r\nContent-Length: 11\r\nX-Content-Type-Options: nosniff\r\n\r\n"},
      {"without a file taken", "", false,
       "Content-Type: image/png\r\nContent-Length: 11\r\nX-Content-Type-Options: nosniff\r\n\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ftruncate(outputFd, 0), 0);
    // ftruncate leaves the offset behind the previous answer. Without going back to 0, a write at
    // the current position would start after a gap of zero bytes.
    ASSERT_EQ(lseek(outputFd, 0, SEEK_SET), 0);
    CallRequest request;
    request.params = {{"path", folder.path() + "/picture.png"}, {"before", c.before}};
    UniqueFd download;
    CallAnswer answer = Run("send_file", request, c.takeDownload ? &download : nullptr);
    ASSERT_EQ(answer.status, 200) << c.what << ": " << answer.body;
    EXPECT_FALSE(download.valid()) << c.what;
    EXPECT_TRUE(answer.bodyInOutput) << c.what;
    EXPECT_EQ(CgiHeaderText(answer), c.headers) << c.what;
    EXPECT_EQ(BytesOf(outputFd, answer.bodyOffset, answer.bodyLength), "the picture") << c.what;
  }
}

// A call reads the settings as they were when it began, however often it reads
// them; the next call reads them as they are then.
TEST_F(CallRunnerTest, EachCallReadsTheSettingsOnce) {
  TempState folder;
  folder.Write("settings.conf", "title=\"first\"\n");
  CallRequest request;
  // `value` must stay last, because the second call changes it through params.back().
  request.params = {{"file", folder.path() + "/settings.conf"}, {"key", "title"}, {"value", "second"}};
  Json::Value data = Parse(Run("read_twice", request).body)["data"];
  EXPECT_EQ(data["first"], "first");
  EXPECT_EQ(data["second"], "first") << "the change is seen from the next call on";
  // The first call left "second" in the file. This one writes "third" between its two reads, yet
  // both must still give "second".
  request.params.back().second = "third";
  data = Parse(Run("read_twice", request).body)["data"];
  EXPECT_EQ(data["first"], "second");
  EXPECT_EQ(data["second"], "second");
}

TEST(CallAnswerText, WritesBodiesFromMemoryAndFromTheOutputFile) {
  UniqueFd output, dest;
  ASSERT_TRUE(OpenAnonymousFile("/tmp", &output).ok());
  ASSERT_TRUE(OpenAnonymousFile("/tmp", &dest).ok());
  const int outputFd = output.get();
  const int destFd = dest.get();
  // "head" and two line ends take 8 bytes, so the body starts at offset 8 and is 8 bytes long, 16
  // in all.
  ASSERT_EQ(pwrite(outputFd, "head\r\n\r\nthe body", 16, 0), 16);
  CallAnswer inFile;
  inFile.bodyInOutput = true;
  inFile.bodyOffset = 8;
  inFile.bodyLength = 8;
  CallAnswer inMemory = HostErrorAnswer(500, "x");
  // WriteBody takes the first body from the output file and the second from memory. Both go to the
  // same descriptor one after the other, so the second must follow the first without overwriting
  // it.
  ASSERT_TRUE(WriteBody(inFile, outputFd, destFd).ok());
  ASSERT_TRUE(WriteBody(inMemory, outputFd, destFd).ok());
  // The buffer limits what is compared: after the 8 bytes from the file, the error body may have
  // at most 56.
  std::string written(64, '\0');
  ssize_t got = pread(destFd, &written[0], written.size(), 0);
  written.resize(got > 0 ? static_cast<size_t>(got) : 0);
  EXPECT_EQ(written, "the body" + inMemory.body);
}

}  // namespace
