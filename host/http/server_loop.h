// One HTTP thread of `serve`: an Asio io_context that takes connections from
// the shared listening socket, serves them (http_connection.h), and runs the
// thread's dispatcher of workers beside them, so that a call made on this
// thread and answered by one of its workers never wakes another thread.
#pragma once

#include "base/status.h"
#include "http/access_log.h"
#include "http/address_shares.h"
#include "http/routes.h"
#include "http/server_settings.h"
#include "workers/call_dispatcher.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

// The requests begun and not ended, over all the threads. Thread-safe.
class RequestCount {
 public:
  void Begin() { ++count_; }
  void End();
  // Waits up to `most` for the count to reach 0.
  void WaitForNone(std::chrono::milliseconds most);

 private:
  std::atomic<int> count_{0};
  // Only a drain waits for the count, and only its end is told.
  std::atomic<bool> draining_{false};
  std::mutex mutex_;
  std::condition_variable none_;
};

// What the connections of every thread share.
struct ServerParts {
  const ServerSettings& settings;
  Routes& routes;
  AddressShares& shares;
  RequestCount& requests;
};

class HttpConnection;

class ServerLoop {
 public:
  // At most `connectionLimit` connections at once on this thread.
  ServerLoop(ServerParts parts, CallDispatcher* dispatcher, unsigned connectionLimit);
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  // Takes connections from a duplicate of `listening`.
  Status Open(int listening);
  // Starts the thread.
  void Start();
  // From any thread: no new connections.
  void Quiesce();
  // From any thread: closes every connection and ends the thread.
  void End();

  // For the connections, on the loop's thread.
  boost::asio::io_context& context() { return context_; }
  const ServerParts& parts() const { return parts_; }
  void Log(const HttpRequest& request, int status, long long bytes, const char* user,
           std::chrono::steady_clock::duration elapsed);
  void Joined(HttpConnection* connection) { connections_.insert(connection); }
  void Left(HttpConnection* connection) { connections_.erase(connection); }

 private:
  void Run();
  void Accept();
  void Admit(boost::asio::ip::tcp::socket socket);
  void WatchCalls();
  void RunCalls();
  void Tick();

  ServerParts parts_;
  CallDispatcher* dispatcher_;
  const unsigned connectionLimit_;
  bool dispatching_ = true;
  bool acceptPaused_ = false;
  AccessLog log_;
  bool flushQueued_ = false;
  std::unordered_set<HttpConnection*> connections_;
  // Destroyed before what the connections use, and after the I/O objects,
  // since the handlers that it destroys hold connections.
  boost::asio::io_context context_{1};
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
  std::optional<boost::asio::posix::stream_descriptor> calls_;  // the dispatcher's
  std::optional<boost::asio::steady_timer> tick_;
  std::thread thread_;
};
