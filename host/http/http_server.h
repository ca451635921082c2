// The HTTP server of `serve`, on Boost.Beast and Asio: a few threads serve any number
// of connections, each in an epoll set, and a request whose answer is not ready
// (a call on a worker, a password check) holds no thread meanwhile, its
// connection suspended until the answer comes. Sign-in, the API and the static
// files are the routes' (routes.h); one access log line per request goes to
// standard error.
#pragma once

#include "base/status.h"
#include "call/module_loader.h"
#include "http/server_settings.h"
#include "workers/worker_pool.h"

#include <memory>

class HttpServer {
 public:
  // `modules` answers which methods exist; `pool` runs the calls. The server
  // runs a thread for each of the pool's dispatchers.
  HttpServer(ServerSettings settings, const ModuleSet& modules, WorkerPool* pool);
  ~HttpServer();

  // Binds the listening socket, so that a taken port is reported before serving.
  Status Bind();
  // Serves until Stop. Then no new connection is taken, and the requests under
  // way are answered, for at most `drain`, before it returns; whatever still
  // waits for a worker or a password check then gets 503.
  Status Serve(std::chrono::seconds drain);
  // Makes Serve return. Safe from any thread, and before Serve has started.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
