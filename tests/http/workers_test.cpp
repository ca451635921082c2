// The worker pool: a crashing or overrunning call costs only its own client,
// a full pool answers 503, and many clients at once are all served.
#include "process_table.h"
#include "run_program.h"
#include "serve_process.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Starts a separate server for each test, so a killed or blocked process cannot disturb the next
// one. Most servers load the fault modules, where a "fault" parameter makes a call crash, sleep,
// print raw output or send a large body. Normal answers carry the worker's pid, and comparing pids
// tells a kept worker from a replaced one; many tests run a single worker so that the next call
// must meet the same process or its successor. The sleeps and time limits are chosen against each
// other and have to be changed together.
std::string FaultModules() { return VEXO_FAULT_MODULES; }

std::string FaultTarget(const std::string& extra) {
  return ApiTarget("VEXO.Core.Theme.Login", "get", extra);
}

// Returns 0 when there is no answer and also when the answer holds no pid, so callers check for 0
// before they compare two pids.
int WorkerPid(const httplib::Result& result) {
  if (!result) return 0;
  return ParseJson(result->body)["data"]["pid"].asInt();
}

// Runs `clients` threads that each call `target` until `until`, on kept-alive
// connections, and counts the answers that were not 200.
int FailedAnswers(const ServeProcess& server, int clients, const std::string& target,
                  std::chrono::steady_clock::time_point until, std::atomic<int>* served) {
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    // Everything is captured by reference, so the joins below must come before these variables go
    // out of scope.
    threads.emplace_back([&] {
      auto client = server.Client();
      client->set_keep_alive(true);
      // The time is checked before a call and not during it, so the last call may end after
      // `until`. The count bounds the loop as well.
      for (int n = 0; n < 10000 && std::chrono::steady_clock::now() < until; ++n) {
        auto result = client->Get(target.c_str());
        if (!result || result->status != 200) ++failed;
        // Counts failed calls too; it shows that load was there, not that it succeeded.
        ++*served;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return failed;
}

TEST(WorkersTest, ACrashedWorkerIsReplacedAndOthersAreServed) {
  ServeProcess server({"--modules", FaultModules(), "--workers", "3"});
  auto client = server.Client();
  std::atomic<int> served{0};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::thread others([&] { EXPECT_EQ(FailedAnswers(server, 8, FaultTarget(""), until, &served), 0); });
  // Five crashes against three workers: without replacement the pool would be empty after the
  // third.
  for (int i = 0; i < 5; ++i) {
    auto crashed = client->Get(FaultTarget("&fault=crash").c_str());
    EXPECT_TRUE(crashed && crashed->status == 500 && HostErrorCode(crashed->body) == 500)
        << (crashed ? crashed->body : "no answer");
  }
  others.join();
  EXPECT_GT(served.load(), 0);
  // Three workers, none of them gone for good.
  std::set<int> pids;
  // Calls made one after another can meet three pids at most if no worker is still being replaced,
  // and a 0 would be a call without a worker's answer.
  for (int i = 0; i < 30; ++i) pids.insert(WorkerPid(client->Get(FaultTarget("").c_str())));
  EXPECT_EQ(pids.count(0), 0u);
  EXPECT_LE(pids.size(), 3u);
}

TEST(WorkersTest, AnIdleWorkerKilledFromOutsideCostsNoClient) {
  ServeProcess server({"--modules", FaultModules(), "--workers", "1"});
  auto client = server.Client();
  int first = WorkerPid(client->Get(FaultTarget("").c_str()));
  ASSERT_GT(first, 0);
  kill(first, SIGKILL);
  // Gives the death time to take effect, so that the next call finds the worker gone and not
  // dying.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto next = client->Get(FaultTarget("").c_str());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << next->body;
  int second = WorkerPid(next);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
}

// A worker keeps its output file for the next call unless it handed it over
// with a download: whatever a call left in it must never reach another answer.
TEST(WorkersTest, NoCallSeesAnotherCallsOutput) {
  ServeProcess server({"--modules", FaultModules(), "--workers", "1"});
  auto client = server.Client();
  const std::string head = "Content-Type:%20text/plain%0D%0A%0D%0A";
  const std::string longBody(3000, 'x');
  // The order of the rows matters: each printed text follows a row that left something behind. The
  // long row writes 28 bytes of header and 3000 of body, the next only 33, so a file not cut back
  // would show 2995 stray bytes after "third".
  struct Case {
    std::string extra;
    int status;
    std::string body;  // the whole body, or empty: an envelope of the worker
  } cases[] = {
      {"&fault=chatter&text=stray%0D%0A", 200, ""},
      {"&fault=print&text=" + head + "first", 200, "first"},
      {"&fault=print&text=no%20end%20of%20header", 502, ""},
      {"&fault=print&text=" + head + "second", 200, "second"},
      {"&fault=print&text=" + head + longBody, 200, longBody},
      {"&fault=print&text=" + head + "third", 200, "third"},
      {"&fault=chatter&text=more%20stray", 200, ""},
      {"&fault=print&text=" + head + "fourth", 200, "fourth"},
  };
  int pid = WorkerPid(client->Get(FaultTarget("").c_str()));
  ASSERT_GT(pid, 0);
  for (size_t row = 0; row < sizeof cases / sizeof cases[0]; ++row) {
    const Case& c = cases[row];
    auto result = client->Get(FaultTarget(c.extra).c_str());
    ASSERT_TRUE(result) << "row " << row;
    EXPECT_EQ(result->status, c.status) << "row " << row << ": " << result->body;
    if (!c.body.empty()) {
      EXPECT_EQ(result->body, c.body) << "row " << row;
      EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain") << "row " << row;
    } else if (c.status == 200) {
      // The same pid proves that no fresh process has hidden a leftover.
      EXPECT_EQ(WorkerPid(result), pid) << "row " << row << ": " << result->body;
    } else {
      EXPECT_EQ(HostErrorCode(result->body), c.status) << "row " << row;
    }
  }
}

// Reads from `fd` until `size` bytes have come, the end, or 10 s of silence.
std::string ReadUpTo(int fd, size_t size) {
  timeval wait{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string data;
  char buffer[64 * 1024];
  while (data.size() < size) {
    // Asks for no more than is still wanted, so later bytes stay in the socket for the next call.
    // The download test relies on this when it reads 4096 bytes first and the rest afterwards.
    ssize_t got = recv(fd, buffer, std::min(sizeof buffer, size - data.size()), 0);
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return data;
}

// A download is sent from the file its worker handed over, while that worker
// already runs the next calls: they must not touch it.
TEST(WorkersTest, ADownloadOutlivesItsWorkersNextCalls) {
  ServeProcess server({"--modules", FaultModules(), "--workers", "1"});
  const size_t bytes = 32u << 20;
  int fd = server.Connect(64 * 1024);  // the download cannot all wait in the socket's buffers
  ASSERT_GE(fd, 0);
  std::string request = "GET " + FaultTarget("&fault=big&bytes=" + std::to_string(bytes)) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  // The first bytes prove that the download has begun, while nearly all of its 32 MiB are still to
  // come.
  std::string start = ReadUpTo(fd, 4096);
  ASSERT_NE(start.find("200 OK"), std::string::npos) << start.substr(0, 200);
  auto client = server.Client();
  // One output is a valid answer and one has no header; either would damage the download if it
  // went into the same file. Only getting an answer matters here, not its status.
  for (const char* text : {"Content-Type:%20text/plain%0D%0A%0D%0Anext", "junk"}) {
    auto next = client->Get(FaultTarget(std::string("&fault=print&text=") + text).c_str());
    ASSERT_TRUE(next);
  }
  // The limit is above the expected size on purpose: the closed connection ends the read, and
  // surplus bytes fail the size check.
  std::string answer = start + ReadUpTo(fd, bytes * 2);
  close(fd);
  size_t body = answer.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  body += 4;
  ASSERT_EQ(answer.size() - body, bytes);
  for (size_t i = 0; i < bytes; ++i) {
    // The pattern repeats every 251 bytes, which fits no power-of-two block: data shifted by 4096
    // bytes would be off by 80.
    ASSERT_EQ(static_cast<unsigned char>(answer[body + i]), i % 251) << "byte " << i;
  }
}

TEST(WorkersTest, AKilledSpawnerIsReplacedAfterOneLostAnswerAtMost) {
  ServeProcess server({"--modules", FaultModules(), "--workers", "2"});
  auto client = server.Client();
  ASSERT_EQ(client->Get(FaultTarget("").c_str())->status, 200);
  std::vector<pid_t> spawners = ChildrenOf(server.pid(), "spawner");
  ASSERT_EQ(spawners.size(), 1u);
  kill(spawners[0], SIGKILL);
  // The killed spawner's workers may answer for a moment more, until its death
  // reaches them: the twenty answers in a row count from when a new spawner runs.
  auto replaced = [&] {
    // Exactly one spawner with another pid: a killed one still listed beside the new one does not
    // count as replaced.
    std::vector<pid_t> now = ChildrenOf(server.pid(), "spawner");
    return now.size() == 1 && now[0] != spawners[0];
  };
  int failed = 0, inARow = 0;
  bool seenReplaced = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (inARow < 20 && std::chrono::steady_clock::now() < until) {
    // Looked up before the call and then kept, so a counted answer was asked for when the new
    // spawner already ran.
    seenReplaced = seenReplaced || replaced();
    auto result = client->Get(FaultTarget("").c_str());
    bool ok = result && result->status == 200;
    failed += !ok;
    // A failure starts the row again, while `failed` keeps the total over the whole loop.
    inARow = ok && seenReplaced ? inARow + 1 : 0;
  }
  EXPECT_LE(failed, 1);
  EXPECT_TRUE(seenReplaced) << "the killed spawner is reaped, a new one runs";
  EXPECT_EQ(inARow, 20) << server.Log();
  EXPECT_TRUE(replaced()) << "the new spawner stays";
}

TEST(WorkersTest, ACallPastTheTimeLimitIs504) {
  ServeProcess server({"--modules", FaultModules(), "--workers", "1", "--call-timeout", "1"});
  auto client = server.Client();
  int before = WorkerPid(client->Get(FaultTarget("").c_str()));
  auto slow = client->Get(FaultTarget("&fault=sleep&seconds=30").c_str());
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->status, 504);
  EXPECT_EQ(HostErrorCode(slow->body), 504);
  int after = WorkerPid(client->Get(FaultTarget("").c_str()));
  // Needed before the comparison, as a lost answer gives 0 and would also differ from `before`.
  EXPECT_NE(after, 0);
  EXPECT_NE(after, before) << "the overrunning worker should have been replaced";
}

TEST(WorkersTest, ABusyPoolIs503) {
  ServeProcess server({"--modules", FaultModules(), "--workers", "1", "--queue-timeout", "1"});
  std::thread busy([&] {
    auto result = server.Client()->Get(FaultTarget("&fault=sleep&seconds=3").c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
  });
  // The worker is busy until about 3 s. The second call comes at 0.5 s and may wait 1 s, so it is
  // refused at about 1.5 s, well before the worker is free.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto refused = server.Client()->Get(FaultTarget("").c_str());
  // Joined before the first ASSERT, because returning with a joinable std::thread would terminate
  // the program.
  busy.join();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(HostErrorCode(refused->body), 503);
  EXPECT_EQ(server.Client()->Get(FaultTarget("").c_str())->status, 200);
}

TEST(WorkersTest, AHundredClientsAtOnce) {
  // Runs with the default options and without fault modules, so the clients have to be queued
  // within the default limits.
  ServeProcess server;
  std::atomic<int> served{0};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  EXPECT_EQ(FailedAnswers(server, 100, ApiTarget("VEXO.Core.Theme.Login", "get"), until, &served), 0);
  EXPECT_GE(served.load(), 100);
}

TEST(WorkersTest, AStopSignalLetsTheCallsUnderWayFinish) {
  for (int signal : {SIGTERM, SIGINT}) {
    ServeProcess server({"--modules", FaultModules(), "--workers", "2"});
    int status = 0;
    int pid = 0;
    std::thread call([&] {
      auto slow = server.Client()->Get(FaultTarget("&fault=sleep&seconds=2").c_str());
      status = slow ? slow->status : 0;
      pid = WorkerPid(slow);
    });
    // By now the call should be in a worker, with about 1.3 s of its 2 s left when the signal
    // arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(server.Stop(signal), 0) << signal;
    // The join also orders the memory: status and pid are plain ints written by the other thread.
    call.join();
    EXPECT_EQ(status, 200) << signal;
    EXPECT_NE(pid, 0) << signal;
    EXPECT_FALSE(server.Client()->Get("/")) << "still answering after signal " << signal;
  }
}

TEST(ServeTest, ATakenPortIsRefused) {
  ServeProcess server;
  // A state of its own leaves the port as the only thing the two servers share.
  TempState other;
  // Bounded by timeout(1): a second server that wrongly binds would run on.
  ProgramResult second = RunProgram({"/usr/bin/timeout", "10", std::getenv("VEXO_WEBAPI"), "serve",
                                     "--state", other.path(), "--listen",
                                     "127.0.0.1:" + std::to_string(server.port())});
  // timeout(1) exits with 124 when it has to stop the program, so a 1 is the server's own refusal.
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;
}

}  // namespace
