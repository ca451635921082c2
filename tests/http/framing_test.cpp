// What a client reads on the wire, byte for byte: pipelined requests answered
// in turn, HEAD, 100-continue, the limit on a head, transfer codings, bodiless
// statuses, and bytes that are not HTTP.
#include "raw_connection.h"
#include "serve_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

TEST(FramingTest, RequestsAndAnswersAreFramedAsHttp11Says) {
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
