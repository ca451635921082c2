// The loop of an HTTP thread. The dispatcher's epoll set is watched as one
// descriptor of the io_context; a tick runs the dispatcher for its time limits
// and closes the connections that have been silent too long.
#include "http/server_loop.h"

#include "http/http_connection.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// How late the dispatcher may notice a time limit, and a connection its idle
// timeout or its head's deadline.
constexpr std::chrono::milliseconds kTick{100};

}  // namespace

void RequestCount::End() {
  if (--count_ == 0 && draining_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    none_.notify_all();
  }
}

void RequestCount::WaitForNone(std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> lock(mutex_);
  draining_ = true;
  none_.wait_for(lock, most, [this] { return count_.load() == 0; });
}

ServerLoop::ServerLoop(ServerParts parts, CallDispatcher* dispatcher, unsigned connectionLimit)
    : parts_(parts), dispatcher_(dispatcher), connectionLimit_(connectionLimit) {}

ServerLoop::~ServerLoop() {
  End();
  std::vector<HttpConnection*> left(connections_.begin(), connections_.end());
  for (HttpConnection* connection : left) connection->Abandon();
  // The handlers still in the io_context hold connections, which leave
  // connections_ as they go, when it is destroyed: before the members that
  // they use.
}

Status ServerLoop::Open(int listening) {
  UniqueFd fd(fcntl(listening, F_DUPFD_CLOEXEC, 0));
  UniqueFd calls(fcntl(dispatcher_->fd(), F_DUPFD_CLOEXEC, 0));
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!fd.valid() || !calls.valid() ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Status::Error(std::string("cannot start the HTTP threads: ") + strerror(errno));
  }
  error_code error;
  acceptor_.emplace(context_);
  acceptor_->assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd.Release(), error);
  calls_.emplace(context_);
  if (!error) calls_->assign(calls.Release(), error);
  if (error) return Status::Error("cannot start the HTTP threads: " + error.message());
  tick_.emplace(context_);
  return Status::Ok();
}

void ServerLoop::Start() { thread_ = std::thread(&ServerLoop::Run, this); }

void ServerLoop::Quiesce() {
  asio::post(context_, [this] {
    error_code ignored;
    acceptor_->close(ignored);
  });
}

void ServerLoop::End() {
  if (!thread_.joinable()) return;
  asio::post(context_, [this] {
    std::vector<HttpConnection*> open(connections_.begin(), connections_.end());
    for (HttpConnection* connection : open) connection->Close();
    error_code ignored;
    acceptor_->close(ignored);
    calls_->close(ignored);
    tick_->cancel();
    context_.stop();
  });
  thread_.join();
}

void ServerLoop::Run() {
  dispatching_ = dispatcher_->RunOnce(std::chrono::milliseconds(0));  // this thread's own now
  WatchCalls();
  Tick();
  Accept();
  context_.run();
  log_.Flush();  // the lines of the requests that the end cut short
}

void ServerLoop::Log(const HttpRequest& request, int status, long long bytes, const char* user,
                     std::chrono::steady_clock::duration elapsed) {
  log_.Add(request, status, bytes, user, elapsed);
  // Written once the handlers already due have run: a write for all of them.
  if (flushQueued_) return;
  flushQueued_ = true;
  asio::post(context_, [this] {
    flushQueued_ = false;
    log_.Flush();
  });
}

void ServerLoop::Accept() {
  acceptor_->async_accept([this](const error_code& error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_->is_open()) return;
    if (error) {
      acceptPaused_ = true;  // out of descriptors, most likely: the tick tries again
      return;
    }
    Admit(std::move(socket));
    Accept();
  });
}

void ServerLoop::Admit(tcp::socket socket) {
  if (connections_.size() >= connectionLimit_) return;  // closed as it goes
  error_code error;
  tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return;
  std::string address = peer.address().to_string();
  if (!parts_.shares.Admit(address)) return;
  std::make_shared<HttpConnection>(this, std::move(socket), std::move(address))->Start();
}

void ServerLoop::WatchCalls() {
  calls_->async_wait(asio::posix::stream_descriptor::wait_read, [this](const error_code& error) {
    if (error) return;
    RunCalls();
    if (dispatching_) WatchCalls();
  });
}

void ServerLoop::RunCalls() {
  if (dispatching_) dispatching_ = dispatcher_->RunOnce(std::chrono::milliseconds(0));
}

void ServerLoop::Tick() {
  tick_->expires_after(kTick);
  tick_->async_wait([this](const error_code& error) {
    if (error) return;
    RunCalls();
    auto now = HttpConnection::Clock::now();
    std::vector<HttpConnection*> open(connections_.begin(), connections_.end());
    for (HttpConnection* connection : open) connection->CloseIfOverdue(now);
    if (acceptPaused_ && acceptor_->is_open()) {
      acceptPaused_ = false;
      Accept();
    }
    Tick();
  });
}
