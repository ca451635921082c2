// A connection reads into one buffer and feeds the parser from it, so that it
// decides how much each read takes: a few kilobytes for a head, large pieces
// for a body, which the parser passes to the exchange where they lie.
#include "http/http_connection.h"

#include "http/http_body.h"
#include "http/reply_head.h"
#include "http/server_loop.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

// A head larger than this is refused with 431.
constexpr size_t kHeadLimit = 256 * 1024;
// What a read may take: a head's few kilobytes, or a large piece of a body.
constexpr size_t kHeadRead = 16 * 1024;
constexpr size_t kBodyRead = 256 * 1024;
constexpr size_t kInputLimit = kHeadLimit + kBodyRead;
// A connection's input is given back after a request that made it larger.
constexpr size_t kKeptInput = 64 * 1024;
// What one turn sends of a file before the thread serves the others.
constexpr long long kFileTurn = 4 << 20;
// How long the rest of a refused body is read and dropped.
constexpr std::chrono::seconds kLinger{2};

const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

HttpReply HeadTooLarge() { return HostErrorReply(431, "the request's head is too large"); }

bool AsksToContinue(const HttpRequest& request) {
  const std::string* expect = request.Find("Expect");
  return expect != nullptr && strcasecmp(expect->c_str(), "100-continue") == 0;
}

}  // namespace

HttpConnection::HttpConnection(ServerLoop* loop, asio::ip::tcp::socket socket, std::string address)
    : loop_(loop),
      socket_(std::move(socket)),
      address_(std::move(address)),
      input_(kInputLimit) {
  loop_->Joined(this);
}

HttpConnection::~HttpConnection() {
  Close();
  loop_->parts().shares.Leave(address_);
  loop_->Left(this);
}

void HttpConnection::Start() {
  error_code ignored;
  socket_.native_non_blocking(true, ignored);
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  NextRequest();
}

void HttpConnection::NextRequest() {
  phase_ = Phase::kHead;
  const ServerSettings& settings = loop_->parts().settings;
  // The head's first byte may come up to the idle timeout from now.
  headDue_ = Clock::now() + settings.idleTimeout + settings.headTimeout;
  closeAfter_ = false;
  isHead_ = false;
  http10_ = false;
  status_ = 0;
  bytes_ = 0;
  parser_.emplace();
  parser_->header_limit(kHeadLimit);
  // The exchange keeps a body's limits. (Boost 1.74 takes boost::none for
  // "no limit" as a limit below every length.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  if (input_.size() == 0 && input_.capacity() > kKeptInput) input_.shrink_to_fit();
  Parse();  // what is left of the input begins the next request
}

void HttpConnection::ReadMore() {
  size_t room = input_.max_size() - input_.size();
  if (room == 0) {
    // Only a head can fill the input: the parser takes a body as it comes.
    return Reply(HeadTooLarge(), true);
  }
  size_t want = std::min(room, phase_ == Phase::kBody ? kBodyRead : kHeadRead);
  socket_.async_read_some(input_.prepare(want),
                          [self = shared_from_this()](const error_code& error, size_t got) {
                            self->OnRead(error, got);
                          });
}

void HttpConnection::OnRead(const error_code& error, size_t got) {
  if (phase_ == Phase::kClosed) return;
  if (error) return Close();
  lastActive_ = Clock::now();
  input_.commit(got);
  if (phase_ == Phase::kLingering) {
    input_.consume(input_.size());
    if (lastActive_ > lingerUntil_) return Close();
    return ReadMore();
  }
  Parse();
}

void HttpConnection::Parse() {
  for (;;) {
    if (phase_ == Phase::kHead && parser_->is_header_done()) OnHead();
    if (phase_ == Phase::kBody && parser_->is_done()) return OnComplete();
    if (phase_ != Phase::kHead && phase_ != Phase::kBody) return;
    if (input_.size() == 0) return ReadMore();
    error_code error;
    size_t used = parser_->put(input_.data(), error);
    input_.consume(used);
    if (error == http::error::need_more) return ReadMore();
    if (error == http::error::header_limit) return Reply(HeadTooLarge(), true);
    // A request line that is not HTTP, a malformed head or chunk, or more
    // body than a refused one may bring: the connection ends unanswered.
    if (error) return Close();
  }
}

void HttpConnection::OnHead() {
  phase_ = Phase::kBody;
  start_ = Clock::now();
  loop_->parts().requests.Begin();
  auto& head = parser_->get();
  HttpRequest request;
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  request.address = address_;
  for (const auto& field : head) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  isHead_ = request.method == "HEAD";
  http10_ = head.version() == 10;
  closeAfter_ = !head.keep_alive();
  exchange_ = loop_->parts().routes.Open(std::move(request));
  // A body in a transfer coding other than chunked has no length that can be
  // known, so nothing after its head can be read as a request.
  if (!parser_->chunked() && head.count(http::field::transfer_encoding) != 0) {
    return Reply(HostErrorReply(400, "the request's transfer coding is not chunked"), true);
  }
  const HttpRequest& asked = exchange_->request();
  bool hasBody = HasBody(asked);
  std::optional<HttpReply> refusal = exchange_->Head();
  if (refusal) return Reply(std::move(*refusal), hasBody);
  head.body().exchange = exchange_.get();
  // A body is held to the head's deadline only for a client without a
  // session, whose body is short: a signed-in user's upload may take long on
  // a slow line, and idles out like any silent connection.
  if (exchange_->user() != nullptr || !hasBody) headDue_ = Clock::time_point::max();
  if (hasBody && AsksToContinue(asked) && !http10_) {
    phase_ = Phase::kReplying;  // nothing is read meanwhile
    asio::async_write(socket_, asio::buffer(kContinue, sizeof kContinue - 1),
                      [self = shared_from_this()](const error_code& error, size_t) {
                        if (self->phase_ == Phase::kClosed) return;
                        if (error) return self->Close();
                        self->phase_ = Phase::kBody;
                        self->Parse();
                      });
  }
}

void HttpConnection::OnComplete() {
  headDue_ = Clock::time_point::max();
  Outcome outcome = exchange_->Complete();
  if (outcome.reply) return Reply(std::move(*outcome.reply), false);
  phase_ = Phase::kWaiting;
  // The connection keeps itself while it waits, and lets go on its own thread
  // when the reply comes: the work that makes it, on whatever thread, holds
  // no share of it, so that the connection never ends on another thread.
  waitingSelf_ = shared_from_this();
  outcome.start([connection = this, &context = loop_->context()](HttpReply reply) {
    // At once when the reply is made on this connection's thread.
    asio::dispatch(context, [connection, reply = std::move(reply)]() mutable {
      std::shared_ptr<HttpConnection> self = std::move(connection->waitingSelf_);
      connection->Reply(std::move(reply), false);
    });
  });
}

void HttpConnection::Abandon() { waitingSelf_.reset(); }

void HttpConnection::Reply(HttpReply reply, bool bodyUnread) {
  if (phase_ == Phase::kClosed) return EndRequest();  // the exchange may go now
  phase_ = Phase::kReplying;
  status_ = reply.status;
  bytes_ = reply.BodySize();
  closeAfter_ = closeAfter_ || bodyUnread || reply.close;
  head_.clear();
  AppendReplyHead(reply, ReplyFraming{!closeAfter_, http10_}, &head_);
  outSent_ = 0;
  if (isHead_ || !StatusHasBody(reply.status)) {
    body_.clear();
    file_.Reset();
  } else {
    body_ = std::move(reply.body);
    file_ = std::move(reply.file);
    fileOffset_ = static_cast<off_t>(reply.fileOffset);
    fileLeft_ = reply.fileLength;
  }
  WriteOut();
}

void HttpConnection::WriteOut() {
  std::array<asio::const_buffer, 2> pieces;
  if (outSent_ < head_.size()) {
    pieces = {asio::buffer(head_) + outSent_, asio::buffer(body_)};
  } else {
    pieces = {asio::buffer(body_) + (outSent_ - head_.size()), asio::const_buffer()};
  }
  socket_.async_write_some(pieces, [self = shared_from_this()](const error_code& error, size_t sent) {
    if (self->phase_ == Phase::kClosed) return;
    if (error) return self->Close();
    self->lastActive_ = Clock::now();
    self->outSent_ += sent;
    if (self->outSent_ < self->head_.size() + self->body_.size()) return self->WriteOut();
    if (self->file_.valid()) return self->SendFile();
    self->Replied();
  });
}

void HttpConnection::SendFile() {
  long long thisTurn = 0;
  while (fileLeft_ > 0) {
    if (thisTurn >= kFileTurn) {
      asio::post(loop_->context(), [self = shared_from_this()] {
        if (self->phase_ != Phase::kClosed) self->SendFile();
      });
      return;
    }
    ssize_t sent = sendfile(socket_.native_handle(), file_.get(), &fileOffset_,
                            static_cast<size_t>(std::min(fileLeft_, kFileTurn)));
    if (sent > 0) {
      fileLeft_ -= sent;
      thisTurn += sent;
      lastActive_ = Clock::now();
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      socket_.async_wait(asio::ip::tcp::socket::wait_write,
                         [self = shared_from_this()](const error_code& error) {
                           if (self->phase_ == Phase::kClosed) return;
                           if (error) return self->Close();
                           self->SendFile();
                         });
      return;
    } else {
      return Close();  // the client went, or the file is shorter than it was
    }
  }
  file_.Reset();
  Replied();
}

void HttpConnection::Replied() {
  EndRequest();
  head_.clear();
  body_.clear();
  if (closeAfter_) return Linger();
  NextRequest();
}

void HttpConnection::Linger() {
  phase_ = Phase::kLingering;
  lingerUntil_ = Clock::now() + kLinger;
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  input_.consume(input_.size());
  ReadMore();
}

void HttpConnection::EndRequest() {
  if (exchange_ == nullptr) return;
  if (status_ != 0) {
    loop_->Log(exchange_->request(), status_, bytes_, exchange_->user(), Clock::now() - start_);
  }
  exchange_.reset();
  loop_->parts().requests.End();
}

void HttpConnection::CloseIfOverdue(Clock::time_point now) {
  if (phase_ == Phase::kWaiting || phase_ == Phase::kClosed) return;
  if (phase_ == Phase::kReplying) NoticeReplyTaken();
  bool silent = now - lastActive_ > loop_->parts().settings.idleTimeout;
  bool lingered = phase_ == Phase::kLingering && now > lingerUntil_;
  if (silent || lingered || now > headDue_) Close();
}

void HttpConnection::NoticeReplyTaken() {
  int queued = 0;
  if (ioctl(socket_.native_handle(), SIOCOUTQ, &queued) != 0 || queued == outQueued_) return;
  outQueued_ = queued;
  lastActive_ = Clock::now();
}

void HttpConnection::Close() {
  if (phase_ == Phase::kClosed) return;
  // An exchange that waits for its reply is used by the work that makes it,
  // and ends when the reply comes.
  if (phase_ != Phase::kWaiting) EndRequest();
  phase_ = Phase::kClosed;
  error_code ignored;
  socket_.close(ignored);
  file_.Reset();
}
