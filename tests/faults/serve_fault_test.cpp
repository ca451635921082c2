// `serve` under faults, driven only as its clients and an operator see it: over
// HTTP, and through the process ids of its spawner and of the workers, which
// are the spawner's children. A worker killed in the middle of an upload costs
// that upload alone a 500; a stopped worker costs one 504 and is replaced; a
// killed spawner comes back and so do the workers; a client that resets in
// the middle of its upload leaves no file and no change. Seeded moments.
#include "eventually.h"
#include "fault_checks.h"
#include "process_table.h"
#include "serve_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kImageApi = "VEXO.Core.Theme.Image";
constexpr unsigned kSeed = 2604;

std::string LoginGet() { return ApiTarget("VEXO.Core.Theme.Login", "get"); }

pid_t SpawnerOf(const ServeProcess& server) {
  std::vector<pid_t> spawners = ChildrenOf(server.pid(), "spawner");
  return spawners.size() == 1 ? spawners[0] : 0;
}

std::vector<pid_t> WorkersOf(const ServeProcess& server) {
  pid_t spawner = SpawnerOf(server);
  return spawner != 0 ? ChildrenOf(spawner) : std::vector<pid_t>{};
}

// A client that reads the login settings every 20 ms until stopped, and counts
// the answers that were not 200.
class SteadyClient {
 public:
  explicit SteadyClient(const ServeProcess& server)
      : thread_([this, &server] {
          auto client = server.Client();
          while (!stop_) {
            auto result = client->Get(LoginGet().c_str());
            if (!result || result->status != 200) ++failed_;
            ++served_;
            std::this_thread::sleep_for(milliseconds(20));
          }
        }) {}
  // Stops it; the answers that were not 200.
  int Stop() {
    stop_ = true;
    thread_.join();
    EXPECT_GT(served_.load(), 0);
    return failed_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> failed_{0};
  std::atomic<int> served_{0};
  std::thread thread_;
};

// The worker that is running a call: the one whose CPU time grows the most
// over 100 ms, by a third of the time watched at least and by twice as much as
// any other's; 0 when none does within the limit.
pid_t BusyWorker(const ServeProcess& server, milliseconds limit) {
  const auto ticksPerSecond = static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
  std::map<pid_t, std::vector<unsigned long long>> samples;
  for (const auto until = Clock::now() + limit; Clock::now() < until;) {
    pid_t busiest = 0;
    unsigned long long most = 0, next = 0;
    for (pid_t worker : WorkersOf(server)) {
      std::optional<ProcessInfo> info = ProcessOf(worker);
      if (!info) continue;
      std::vector<unsigned long long>& ticks = samples[worker];
      ticks.push_back(info->cpuTicks);
      if (ticks.size() <= 10) continue;
      const unsigned long long grown = ticks.back() - ticks[ticks.size() - 11];
      if (grown > most) {
        next = most;
        most = grown;
        busiest = worker;
      } else {
        next = std::max(next, grown);
      }
    }
    if (busiest != 0 && 30 * most >= ticksPerSecond && most >= 2 * next) return busiest;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return 0;
}

class ServeFaultTest : public ::testing::Test {
 protected:
  std::mt19937 random_{kSeed};
};

TEST_F(ServeFaultTest, AWorkerKilledInTheMiddleOfAnUploadCostsThatUploadAloneA500) {
  ServeProcess server({"--workers", "2"});
  Session admin(server, "admin");
  // Big enough that its thumbnail keeps a worker busy for a good while.
  const std::string big = PngBytes(8192, 8192);
  const std::string small = PngBytes(64, 48);
  std::uniform_int_distribution<int> moment(0, 150);
  // A trial whose upload's work ended before its worker was killed proves
  // nothing (its answer may be on its way, so a 200 then is right): it is made
  // again, up to seven times in all.
  int killed = 0;
  for (int trial = 0; killed < 3 && trial < 10; ++trial) {
    int status = 0;
    std::atomic<bool> answered{false};
    std::thread upload([&] {
      auto result = admin.PostMultipart("/api", UploadForm("login_background", big));
      status = result ? result->status : -1;
      answered = true;
      EXPECT_TRUE(!result || HostErrorCode(result->body) == result->status || result->status == 200)
          << result->body;
    });
    pid_t busy = BusyWorker(server, milliseconds(10000));
    ASSERT_NE(busy, 0) << "no worker took the upload";
    // The other clients come once the upload's worker is known, so that their
    // calls cannot be taken for it (under the sanitizers a get is dear).
    SteadyClient others(server);
    std::this_thread::sleep_for(milliseconds(moment(random_)));
    const bool inTime = !answered;
    if (inTime) kill(busy, SIGKILL);
    upload.join();
    EXPECT_EQ(others.Stop(), 0) << "trial " << trial << ": other clients were refused";
    EXPECT_TRUE(Eventually([&] { return server.Uploads().empty(); })) << "trial " << trial;
    EXPECT_EQ(HistoryProblems(server.state(), "background", {big, small}),
              std::vector<std::string>{})
        << "trial " << trial;
    if (!inTime || status == 200) continue;
    ++killed;
    EXPECT_EQ(status, 500) << "trial " << trial;
  }
  EXPECT_EQ(killed, 3) << "the uploads ended before their workers could be killed";
  EXPECT_TRUE(Eventually([&] { return WorkersOf(server).size() == 2u; }));
  auto after = admin.PostMultipart("/api", UploadForm("login_background", small));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200) << after->body;
  EXPECT_EQ(WorkersOf(server).size(), 2u);
}

TEST_F(ServeFaultTest, AStoppedWorkerCostsOne504AndIsReplaced) {
  ServeProcess server({"--workers", "1", "--call-timeout", "1"});
  auto client = server.Client();
  ASSERT_EQ(client->Get(LoginGet().c_str())->status, 200);
  std::vector<pid_t> workers = WorkersOf(server);
  ASSERT_EQ(workers.size(), 1u);
  const pid_t stopped = workers[0];
  ASSERT_EQ(kill(stopped, SIGSTOP), 0);
  std::vector<int> statuses(3, 0);
  std::vector<std::thread> clients;
  for (int& status : statuses) {
    clients.emplace_back([&server, &status] {
      auto result = server.Client()->Get(LoginGet().c_str());
      status = result ? result->status : -1;
    });
    std::this_thread::sleep_for(milliseconds(50));
  }
  for (auto& thread : clients) thread.join();
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 504}));
  EXPECT_TRUE(Eventually([&] { return !ProcessOf(stopped); })) << "the stopped worker lingers";
  workers = WorkersOf(server);
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_NE(workers[0], stopped);
  EXPECT_EQ(client->Get(LoginGet().c_str())->status, 200);
}

// The workers of a server on the tests' fault module, whose "sleep" keeps a
// worker busy: after the spawner and every worker were killed, two slow calls
// still run side by side.
TEST_F(ServeFaultTest, AKilledSpawnerComesBackAndSoDoTheWorkers) {
  ServeProcess server({"--modules", VEXO_FAULT_MODULES, "--workers", "2"});
  auto client = server.Client();
  ASSERT_EQ(client->Get(LoginGet().c_str())->status, 200);
  const pid_t spawner = SpawnerOf(server);
  const std::vector<pid_t> workers = WorkersOf(server);
  ASSERT_NE(spawner, 0);
  ASSERT_EQ(workers.size(), 2u);
  kill(spawner, SIGKILL);
  for (pid_t worker : workers) kill(worker, SIGKILL);
  int failed = 0, inARow = 0;
  for (const auto until = Clock::now() + milliseconds(10000);
       inARow < 20 && Clock::now() < until;) {
    auto result = client->Get(LoginGet().c_str());
    const bool ok = result && result->status == 200;
    failed += !ok;
    inARow = ok ? inARow + 1 : 0;
  }
  EXPECT_EQ(inARow, 20) << server.Log();
  EXPECT_LE(failed, 2) << "at most the calls that met a killed worker";
  const pid_t now = SpawnerOf(server);
  EXPECT_NE(now, 0);
  EXPECT_NE(now, spawner);

  const auto start = Clock::now();
  std::vector<int> statuses(2, 0);
  std::vector<std::thread> slow;
  for (int& status : statuses) {
    slow.emplace_back([&server, &status] {
      auto result = server.Client()->Get((LoginGet() + "&fault=sleep&seconds=1").c_str());
      status = result ? result->status : -1;
    });
  }
  for (auto& thread : slow) thread.join();
  EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
  EXPECT_LT(Clock::now() - start, milliseconds(1900)) << "the two calls did not run side by side";
  EXPECT_TRUE(Eventually([&] { return WorkersOf(server).size() == 2; }));
}

// Sends `head` and the first `cut` bytes of `body`, then resets the connection.
void SendAndReset(const ServeProcess& server, const std::string& head, const std::string& body,
                  size_t cut) {
  int fd = server.Connect();
  ASSERT_GE(fd, 0);
  const std::string sent = head + body.substr(0, cut);
  for (size_t at = 0; at < sent.size();) {
    ssize_t wrote = send(fd, sent.data() + at, sent.size() - at, MSG_NOSIGNAL);
    ASSERT_GT(wrote, 0);
    at += static_cast<size_t>(wrote);
  }
  std::this_thread::sleep_for(milliseconds(100));  // the server is reading it now
  linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
}

TEST_F(ServeFaultTest, AClientThatResetsInTheMiddleOfItsUploadLeavesNothing) {
  ServeProcess server;
  Session admin(server, "admin");
  const std::string boundary = "reset-trial";
  std::string file(4 << 20, '\0');
  std::uniform_int_distribution<int> byte(0, 255);
  for (char& c : file) c = static_cast<char>(byte(random_));
  const std::string body = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\n"
                           "login_background\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"upload_image\"; "
                           "filename=\"big.png\"\r\nContent-Type: image/png\r\n\r\n" + file +
                           "\r\n--" + boundary + "--\r\n";
  const std::string head = "POST " + ApiTarget(kImageApi, "upload") + " HTTP/1.1\r\n" +
                           "Host: 127.0.0.1\r\nCookie: " + admin.cookie() +
                           "\r\nX-CSRF-Token: " + admin.csrfToken() +
                           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::vector<std::string> before = HistoryListing(server.state());
  std::uniform_int_distribution<size_t> cut(0, body.size() - 1);
  for (int trial = 0; trial < 8; ++trial) {
    const size_t at = cut(random_);
    SendAndReset(server, head, body, at);
    EXPECT_TRUE(Eventually([&] { return server.Uploads().empty(); }))
        << "cut at " << at << ": " << ::testing::PrintToString(server.Uploads());
    EXPECT_EQ(HistoryListing(server.state()), before) << "cut at " << at;
  }
  EXPECT_EQ(server.Client()->Get(LoginGet().c_str())->status, 200);
}

}  // namespace
