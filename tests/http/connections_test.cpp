// Clients that hold connections without using them: a head that never ends is
// cut at its deadline, a silent connection at the idle timeout, and one address
// cannot take more than its share of connections; none of it touches a client
// that is served, or whose answer is slow.
#include "eventually.h"
#include "raw_connection.h"
#include "serve_process.h"
#include "unique_fd.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(ConnectionsTest, AHeadThatNeverEndsIsCutAtItsDeadlineAndASlowAnswerIsNot) {
  // A head is due 1 + 2 s after the connection starts: the first byte may wait
  // for the idle timeout, and the rest must follow within the head timeout.
  ServeProcess server({"--modules", VEXO_FAULT_MODULES, "--idle-timeout", "1", "--head-timeout", "2"});
  std::string slowAnswer;
  std::thread slow([&] {
    Connection connection(server);
    slowAnswer = connection.Ask(ApiTarget("VEXO.Core.Theme.Login", "get", "&fault=sleep&seconds=5"));
  });
  Connection trickler(server, "127.0.0.2");
  ASSERT_TRUE(trickler.connected());
  auto start = Clock::now();
  ASSERT_TRUE(trickler.Send("GET / HTTP/1.1\r\nHost: x\r\n"));
  // A byte every 300 ms: never silent for the idle timeout.
  bool cut = false;
  while (!cut && Clock::now() - start < std::chrono::seconds(10)) {
    trickler.Send("X");
    cut = trickler.EndsWithin(milliseconds(300));
  }
  auto lasted = Clock::now() - start;
  EXPECT_TRUE(cut) << "the head was still taken after 10 s";
  EXPECT_GE(lasted, milliseconds(2900));
  EXPECT_LT(lasted, milliseconds(6000));
  EXPECT_TRUE(trickler.received().empty()) << trickler.received();
  slow.join();
  EXPECT_TRUE(Answered(slowAnswer)) << slowAnswer;
}

TEST(ConnectionsTest, ASilentConnectionIsClosedAndABusyOneKept) {
  ServeProcess server({"--idle-timeout", "1"});
  Connection silent(server), busy(server);
  ASSERT_TRUE(Answered(silent.Ask("/auth/session")));
  auto start = Clock::now();
  // Asking every 400 ms, the busy one outlives the silent one by far.
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_TRUE(Answered(busy.Ask("/auth/session"))) << i << ": " << busy.received();
  }
  EXPECT_TRUE(silent.EndsWithin(milliseconds(0))) << "silent for 3 s and still open";
  EXPECT_GE(Clock::now() - start, milliseconds(3000));
}

TEST(ConnectionsTest, OneAddressGetsItsShareOfConnectionsAndNoMore) {
  ServeProcess server({"--connections-per-address", "3"});
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Connection>(server, "127.0.0.2"));
    ASSERT_TRUE(Answered(held.back()->Ask("/auth/session"))) << i;
  }
  Connection refused(server, "127.0.0.2");
  refused.Send("GET /auth/session HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(refused.EndsWithin(milliseconds(5000)));
  EXPECT_TRUE(refused.received().empty()) << refused.received();
  // Another address is served meanwhile, and so is the first once it has room.
  Connection other(server, "127.0.0.1");
  EXPECT_TRUE(Answered(other.Ask("/auth/session"))) << other.received();
  held.pop_back();
  std::string answer;
  Eventually([&] {
    Connection again(server, "127.0.0.2");
    answer = again.Ask("/auth/session");
    return Answered(answer);
  }, milliseconds(2500));
  EXPECT_TRUE(Answered(answer)) << answer;
}

TEST(ConnectionsTest, ASlowReaderOfALargeDownloadIsNotCutWhileItReads) {
  ServeProcess server({"--modules", VEXO_FAULT_MODULES, "--idle-timeout", "1"});
  const size_t bytes = 16u << 20;
  // A small window: the download waits in the server's buffers, not the client's.
  UniqueFd fd(server.Connect(16 * 1024));
  ASSERT_GE(fd.get(), 0);
  std::string request = "GET " + ApiTarget("VEXO.Core.Theme.Login", "get",
                                           "&fault=big&bytes=" + std::to_string(bytes)) +
                        " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // For 4 s, 32 KiB every 100 ms: never silent for the idle timeout, yet far
  // slower than the server sends, so that it waits for room in its buffers
  // for longer than that. The rest is read at once.
  std::string answer;
  auto slowUntil = Clock::now() + std::chrono::seconds(4);
  auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    char buffer[32 * 1024];
    ssize_t got = recv(fd.get(), buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
    if (Clock::now() < slowUntil) std::this_thread::sleep_for(milliseconds(100));
  }
  size_t body = answer.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos) << answer.substr(0, 200);
  EXPECT_EQ(answer.size() - body - 4, bytes) << answer.substr(0, body);
}

}  // namespace
