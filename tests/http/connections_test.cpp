// Clients that hold connections without using them: a head that never ends is
// cut at its deadline, a silent connection at the idle timeout, and one address
// cannot take more than its share of connections; none of it touches a client
// that is served, or whose answer is slow.
#include "serve_process.h"
#include "unique_fd.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A connection to the server from the loopback address `from`.
class Connection {
 public:
  Connection(const ServeProcess& server, const char* from = "127.0.0.1")
      : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(server.port()));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 connect(fd_.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
  }
  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // True once the server has ended the connection, waiting up to `wait`;
  // whatever it sent first is read on the way.
  bool EndsWithin(milliseconds wait) {
    auto until = Clock::now() + wait;
    for (;;) {
      auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
      pollfd ready{fd_.get(), POLLIN, 0};
      if (poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) return false;
      char buffer[4096];
      ssize_t got = recv(fd_.get(), buffer, sizeof buffer, 0);
      if (got <= 0) return true;
      received_.append(buffer, static_cast<size_t>(got));
    }
  }
  // One request and its whole answer (a short one, with Content-Length).
  std::string Ask(const std::string& target) {
    received_.clear();
    if (!Send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n")) return "";
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      size_t head = received_.find("\r\n\r\n");
      size_t length = received_.find("Content-Length: ");
      if (head != std::string::npos && length != std::string::npos &&
          received_.size() >= head + 4 + std::stoul(received_.substr(length + 16))) {
        return received_;
      }
      pollfd ready{fd_.get(), POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t got = recv(fd_.get(), buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received_.append(buffer, static_cast<size_t>(got));
    }
    return received_;
  }
  const std::string& received() const { return received_; }

 private:
  UniqueFd fd_;
  bool connected_ = false;
  std::string received_;
};

bool Answered(const std::string& answer) { return answer.compare(0, 12, "HTTP/1.1 200") == 0; }

// True once `connection` has received `text`, within 5 s.
bool Receives(Connection* connection, const std::string& text) {
  auto until = Clock::now() + std::chrono::seconds(5);
  while (connection->received().find(text) == std::string::npos) {
    if (Clock::now() > until || connection->EndsWithin(milliseconds(100))) {
      return connection->received().find(text) != std::string::npos;
    }
  }
  return true;
}

// The number after "Content-Length: " from `from` on.
size_t ContentLength(const std::string& answer, size_t from = 0) {
  size_t at = answer.find("Content-Length: ", from);
  return at == std::string::npos ? std::string::npos : std::stoul(answer.substr(at + 16));
}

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
  for (int i = 0; i < 50 && !Answered(answer); ++i) {
    std::this_thread::sleep_for(milliseconds(50));
    Connection again(server, "127.0.0.2");
    answer = again.Ask("/auth/session");
  }
  EXPECT_TRUE(Answered(answer)) << answer;
}

TEST(ConnectionsTest, ASlowReaderOfALargeDownloadIsNotCutWhileItReads) {
  ServeProcess server({"--modules", VEXO_FAULT_MODULES, "--idle-timeout", "1"});
  const size_t bytes = 16u << 20;
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int small = 16 * 1024;  // the download waits in the server's buffers, not the client's
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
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

// What a client reads on the wire, byte for byte.
TEST(ConnectionsTest, RequestsAndAnswersAreFramedAsHttp11Says) {
  ServeProcess server;
  {
    // Two requests sent at once are answered in turn; a HEAD's answer gives
    // the length of the body that it leaves out.
    Connection pipelined(server);
    ASSERT_TRUE(pipelined.Send("HEAD /auth/session HTTP/1.1\r\nHost: x\r\n\r\n"
                               "GET /auth/session HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(pipelined.EndsWithin(milliseconds(5000)));
    const std::string& got = pipelined.received();
    size_t second = got.find("\r\n\r\n") + 4;
    ASSERT_TRUE(Answered(got)) << got;
    ASSERT_TRUE(Answered(got.substr(second))) << got;
    size_t body = got.find("\r\n\r\n", second) + 4;
    EXPECT_EQ(ContentLength(got), got.size() - body) << got;
    EXPECT_EQ(ContentLength(got, second), got.size() - body) << got;
  }
  {
    // A client that asks to be told before it sends its body is told.
    Connection asking(server);
    const std::string form = "username=x&password=wrong1";
    ASSERT_TRUE(asking.Send("POST /auth/login HTTP/1.1\r\nHost: x\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " + std::to_string(form.size()) + "\r\n"
                            "Expect: 100-continue\r\n\r\n"));
    EXPECT_TRUE(Receives(&asking, "HTTP/1.1 100 Continue\r\n\r\n")) << asking.received();
    ASSERT_TRUE(asking.Send(form));
    EXPECT_TRUE(Receives(&asking, "HTTP/1.1 401")) << asking.received();
  }
  {
    // A head over the limit is refused, and the connection ends.
    Connection large(server);
    large.Send("GET / HTTP/1.1\r\nHost: x\r\nX-Large: " + std::string(300 * 1024, 'a') + "\r\n\r\n");
    EXPECT_TRUE(large.EndsWithin(milliseconds(5000)));
    EXPECT_EQ(large.received().compare(0, 12, "HTTP/1.1 431"), 0) << large.received().substr(0, 200);
  }
  {
    // A body in a transfer coding other than chunked has no length that can be
    // known: it is refused, and nothing of it is taken for the next request.
    Session admin(server, "admin");
    Connection coded(server);
    ASSERT_TRUE(coded.Send("POST /api HTTP/1.1\r\nHost: x\r\nCookie: " + admin.cookie() + "\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n"
                           "Transfer-Encoding: gzip\r\n\r\n"
                           "GET /auth/session HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(coded.EndsWithin(milliseconds(5000)));
    EXPECT_EQ(coded.received().compare(0, 12, "HTTP/1.1 400"), 0) << coded.received();
    EXPECT_EQ(coded.received().find("HTTP/1.1", 1), std::string::npos) << coded.received();
  }
  {
    // A 304 has no body and gives no length, which would be taken for the
    // length of the file it stands for; the next answer follows its head.
    Connection conditional(server);
    std::string first = conditional.Ask("/");
    size_t at = first.find("ETag: ");
    ASSERT_NE(at, std::string::npos) << first.substr(0, 300);
    std::string etag = first.substr(at + 6, first.find("\r\n", at) - at - 6);
    ASSERT_TRUE(conditional.Send("GET / HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + etag + "\r\n\r\n"
                                 "GET /auth/session HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(conditional.EndsWithin(milliseconds(5000)));
    const std::string& got = conditional.received();
    ASSERT_EQ(got.compare(first.size(), 12, "HTTP/1.1 304"), 0) << got.substr(first.size());
    size_t end = got.find("\r\n\r\n", first.size()) + 4;
    EXPECT_EQ(got.substr(first.size(), end - first.size()).find("Content-Length"), std::string::npos)
        << got.substr(first.size());
    EXPECT_TRUE(Answered(got.substr(end))) << got.substr(first.size());
  }
  {
    // A request line that is not HTTP ends the connection unanswered.
    Connection garbage(server);
    ASSERT_TRUE(garbage.Send("HELLO THERE\r\n\r\n"));
    EXPECT_TRUE(garbage.EndsWithin(milliseconds(5000)));
    EXPECT_TRUE(garbage.received().empty()) << garbage.received();
  }
}

}  // namespace
