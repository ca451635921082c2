// Many processes on one state at once, as a web server's CGI requests, scripts
// running `call` and a running `serve` use it: every write lands and every
// process sees the others' writes.
#include "run_program.h"
#include "serve_process.h"
#include "temp_state.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {

// The uploads test depends on this being a multiple of the eight history slots: 8 + 16 = 24
// uploads taken in turn end in slot 23 % 8 = 7, the index it expects. With 12, the last slot would
// be 19 % 8 = 3.
constexpr int kAtOnce = 16;

// An unset variable becomes "", because a std::string must not be made from a null pointer; the
// fixture's SetUp turns that into a readable failure.
std::string Program() {
  const char* path = std::getenv("VEXO_WEBAPI");
  return path != nullptr ? path : "";
}

// Runs `count` programs at the same time, the i-th with argvOf(i) and the
// variables envOf(i); their results in order.
template <typename ArgvOf, typename EnvOf>
std::vector<ProgramResult> RunAtOnce(int count, ArgvOf argvOf, EnvOf envOf) {
  // Sized before any thread starts and never resized, so each thread can write its own element
  // without a lock.
  std::vector<ProgramResult> results(static_cast<size_t>(count));
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    // `i` is captured by value because the loop goes on changing it. argvOf and envOf are shared
    // by reference and run in several threads at once, so they may only read what they capture.
    threads.emplace_back([&, i] { results[static_cast<size_t>(i)] = RunProgram(argvOf(i), "", envOf(i)); });
  }
  // The threads refer to locals of this function, so they must all have ended before it returns.
  for (std::thread& thread : threads) thread.join();
  return results;
}

// The JSON body of a CGI answer (after its header lines).
Json::Value CgiBody(const std::string& out) {
  // The blank line that ends the headers is four characters, skipped by the + 4. Output without
  // one is parsed as an empty text.
  size_t body = out.find("\r\n\r\n");
  return ParseJson(body == std::string::npos ? "" : out.substr(body + 4));
}

class SharedStateTest : public ::testing::Test {
 protected:
  // Each test gets a newly initialised state. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    ASSERT_FALSE(Program().empty()) << "VEXO_WEBAPI is not set";
    ProgramResult init = RunProgram({Program(), "init", "--state", folder.path()});
    ASSERT_EQ(init.status, 0) << init.err;
  }
  ProgramResult Call(std::vector<std::string> args) const {
    args.insert(args.begin(), {Program(), "call", "--state", folder.path()});
    return RunProgram(args);
  }
  TempState folder;
};

// All the keys share one file, so a process that read it before another's write and saved it
// afterwards would drop that key while still reporting success. The test therefore checks the file
// as well as the answers.
TEST_F(SharedStateTest, SixteenCgiSetsAtOnceAllLand) {
  // Each request sets a key of its own through the settings library.
  auto results = RunAtOnce(
      kAtOnce,
      [&](int) {
        return std::vector<std::string>{Program(), "cgi", "--state", folder.path(), "--modules",
                                        VEXO_FAULT_MODULES};
      },
      [](int i) {
        std::string n = std::to_string(i);
        return std::vector<std::string>{
            "REQUEST_METHOD=GET",
            "QUERY_STRING=api=VEXO.Core.Theme.Login&version=1&method=get&fault=setkey&key=cgi_key_" +
                n + "&value=value" + n};
      });
  std::string settings = folder.Read("etc/vexoinfo.conf");
  for (int i = 0; i < kAtOnce; ++i) {
    const ProgramResult& run = results[static_cast<size_t>(i)];
    EXPECT_TRUE(CgiBody(run.out)["success"].asBool()) << i << ": " << run.out << run.err;
    // For i = 1 the line is cgi_key_1="value1"; the "=" right after the number keeps it from
    // matching cgi_key_10.
    std::string line = "cgi_key_" + std::to_string(i) + "=\"value" + std::to_string(i) + "\"\n";
    EXPECT_NE(settings.find(line), std::string::npos) << "lost: " << line << settings;
  }
}

TEST_F(SharedStateTest, SixteenUploadsAtOnceIntoAFullHistoryKeepEightWholeEntries) {
  std::vector<std::string> images;
  for (int i = 0; i < 8 + kAtOnce; ++i) {
    std::string name = "in/picture" + std::to_string(i) + ".png";
    // Each picture has a width of its own, 40 to 63, so no two files have the same bytes and a
    // stored entry can be traced to one upload.
    folder.Write(name, PngBytes(40 + i, 30));
    images.push_back(folder.path() + "/" + name);
  }
  auto upload = [&](int i) {
    return std::vector<std::string>{Program(), "call", "--state", folder.path(), "VEXO.Core.Theme.Image",
                                    "1", "upload", "type=login_background",
                                    "--file", "upload_image=" + images[static_cast<size_t>(i)]};
  };
  // Filled one at a time, so that every upload of the race below has to replace an entry.
  for (int i = 0; i < 8; ++i) {
    ProgramResult filled = RunProgram(upload(i));
    ASSERT_EQ(filled.status, 0) << filled.out << filled.err;
  }
  auto results = RunAtOnce(kAtOnce, [&](int i) { return upload(8 + i); },
                           [](int) { return std::vector<std::string>{}; });
  for (const ProgramResult& run : results) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(ParseJson(run.out)["success"].asBool()) << run.out;
  }
  EXPECT_EQ(folder.Read("usr/vexo/etc/login_image/.background.index"), "7\n");
  std::set<std::string> uploaded;
  // Read takes a path relative to the state, so the folder and its "/" are cut off again.
  for (const std::string& image : images) uploaded.insert(folder.Read(image.substr(folder.path().size() + 1)));
  std::set<std::string> kept;
  for (int slot = 0; slot < 8; ++slot) {
    std::string entry = "usr/vexo/etc/login_image/background" + std::to_string(slot);
    std::string bytes = folder.Read(entry + ".png");
    // A torn file, or one mixed from two writers, equals none of the originals.
    EXPECT_EQ(uploaded.count(bytes), 1u) << entry << " is not one of the uploads, whole";
    EXPECT_FALSE(folder.Read(entry + "thumb.png").empty()) << entry << " has no thumbnail";
    kept.insert(bytes);
  }
  // Fewer than eight would mean that one upload landed in two slots.
  EXPECT_EQ(kept.size(), 8u) << "eight distinct entries";
}

TEST_F(SharedStateTest, ACallBesideServeIsSeenAtOnceAndLaterSetsLand) {
  // The server has a state of its own, so the calls below name server.state() and not the
  // fixture's folder.
  ServeProcess server;
  Session admin(server, "admin");
  auto title = [&] {
    auto got = admin.Get(ApiTarget("VEXO.Core.Theme.Login", "get"));
    return got ? ParseJson(got->body)["data"]["login_title"].asString() : "<no answer>";
  };
  // The two sides take turns for several rounds, so a server that read the settings only at its
  // start, or trusted its own last write, would be caught.
  for (int round = 0; round < 4; ++round) {
    std::string fromCall = "from call " + std::to_string(round);
    ProgramResult set = RunProgram({Program(), "call", "--state", server.state(),
                                    "VEXO.Core.Theme.Login", "1", "set", "login_title=" + fromCall});
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    // Asked as soon as the call has ended, with no wait: a delay before the server notices the
    // change fails here.
    EXPECT_EQ(title(), fromCall);

    std::string fromHttp = "from http " + std::to_string(round);
    auto posted = admin.Post("/api", {{"api", "VEXO.Core.Theme.Login"}, {"version", "1"},
                                      {"method", "set"}, {"login_title", fromHttp}});
    ASSERT_TRUE(posted);
    EXPECT_TRUE(ParseJson(posted->body)["success"].asBool()) << posted->body;
    // A new process can know the title only from the state, so this shows that the server's write
    // had reached it by the time of its answer.
    ProgramResult got = RunProgram({Program(), "call", "--state", server.state(),
                                    "VEXO.Core.Theme.Login", "1", "get"});
    EXPECT_EQ(ParseJson(got.out)["data"]["login_title"].asString(), fromHttp) << got.err;
  }
}

}  // namespace
