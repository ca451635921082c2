// One client connection of `serve`, on the HTTP thread that accepted it: its
// requests read and parsed as they come (pipelined ones in turn), each body
// handed to its exchange piece by piece, and each reply written from memory or
// sent from its file with sendfile. While a request waits for its reply (a call
// on a worker, a password check) the connection reads nothing and holds no
// thread; the reply, made on whatever thread, is sent from this one.
#pragma once

#include "http/routes.h"
#include "unique_fd.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class ServerLoop;

// A request's body as the parser reads it: each piece goes to the exchange,
// from where it lies in the connection's input.
struct ExchangeBody {
  struct value_type {
    Exchange* exchange = nullptr;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>&, boost::system::error_code& error) {
      error = {};
    }

    template <class Buffers>
    size_t put(const Buffers& buffers, boost::system::error_code& error) {
      error = {};
      size_t taken = 0;
      for (auto piece : boost::beast::buffers_range_ref(buffers)) {
        if (!body_.exchange->Body(static_cast<const char*>(piece.data()), piece.size())) {
          error = boost::beast::http::error::body_limit;  // the connection ends, unanswered
          return taken;
        }
        taken += piece.size();
      }
      return taken;
    }

    void finish(boost::system::error_code& error) { error = {}; }

   private:
    value_type& body_;
  };
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  using Clock = std::chrono::steady_clock;

  HttpConnection(ServerLoop* loop, boost::asio::ip::tcp::socket socket, std::string address);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Starts reading the first request.
  void Start();
  // Run by the loop's tick: closes the connection when, by `now`, it has
  // waited on its client longer than the idle timeout (nothing came, or
  // nothing of an answer was taken), or its request's head is overdue. One
  // whose request waits for its reply is not waiting on its client.
  void CloseIfOverdue(Clock::time_point now);
  // Closes the connection, whatever it was doing.
  void Close();
  // At the loop's end: a connection that still waits for a reply lets go of
  // itself, since no reply will come.
  void Abandon();

 private:
  enum class Phase { kHead, kBody, kWaiting, kReplying, kLingering, kClosed };

  void NextRequest();
  void ReadMore();
  void OnRead(const boost::system::error_code& error, size_t got);
  // Feeds the parser what has come, and acts on what it found.
  void Parse();
  void OnHead();
  void OnComplete();
  // Sends `reply`; `bodyUnread` when the request's body is left unread, which
  // ends the connection after it.
  void Reply(HttpReply reply, bool bodyUnread);
  // Writes the reply's head and its body in memory, then sends its file.
  void WriteOut();
  void SendFile();
  void Replied();
  // After a reply that ends the connection: no more is sent, and what the
  // client still sends is read and dropped for a while, so that the reply is
  // not lost to the reset that closing on unread bytes would send.
  void Linger();
  // The request under way ends: counted, and logged when it was answered.
  void EndRequest();
  // Counts the client as active when it has taken bytes of the reply since
  // the last look: a reply that waits for room in the socket's buffers is
  // told of it only once a large part of them is free, which a slow reader
  // may take longer than the idle timeout to make.
  void NoticeReplyTaken();

  ServerLoop* loop_;
  boost::asio::ip::tcp::socket socket_;
  std::string address_;
  Phase phase_ = Phase::kHead;
  // A head must have come by then: a client that sends a byte now and then
  // never falls silent, and is cut off at its deadline. None while no head is
  // awaited, or once a signed-in user's head has come.
  Clock::time_point headDue_ = Clock::time_point::max();
  Clock::time_point lastActive_ = Clock::now();
  Clock::time_point lingerUntil_;
  boost::beast::flat_buffer input_;
  std::optional<boost::beast::http::request_parser<ExchangeBody>> parser_;

  // Itself, while the request waits for its reply.
  std::shared_ptr<HttpConnection> waitingSelf_;
  // The request under way, from its head to its reply.
  std::unique_ptr<Exchange> exchange_;
  Clock::time_point start_;
  bool closeAfter_ = false;
  bool isHead_ = false;
  bool http10_ = false;
  int status_ = 0;
  long long bytes_ = 0;

  // The reply being sent: its head and body in memory, and its file.
  std::string head_;
  std::string body_;
  size_t outSent_ = 0;
  UniqueFd file_;
  off_t fileOffset_ = 0;
  long long fileLeft_ = 0;
  // What the socket held unsent or unacknowledged at the last look.
  int outQueued_ = 0;
};
