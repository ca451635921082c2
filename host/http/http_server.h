// The HTTP server of `serve`: sign-in, the API (each call run by a worker of the
// pool) and the static files of the web root, with one access log line per
// request on standard error.
#pragma once

#include "base/status.h"
#include "call/module_loader.h"
#include "http/auth_limiter.h"
#include "workers/worker_pool.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

struct ServerSettings {
  std::string stateDir;      // absolute
  std::string host = "127.0.0.1";
  int port = 8080;
  int threads = 64;          // HTTP connections served at once
  size_t bodyLimit = 32u << 20;
  std::chrono::seconds sessionIdle{30 * 60};
  std::chrono::seconds sessionLife{12 * 60 * 60};
  LockoutLimits lockout;
  int signInChecks = 4;      // passwords checked at once, 64 MiB each
};

class HttpServer {
 public:
  // `modules` answers which methods exist; `pool` runs the calls.
  HttpServer(ServerSettings settings, const ModuleSet& modules, WorkerPool* pool);
  ~HttpServer();

  // Binds the listening socket, so that a taken port is reported before serving.
  Status Bind();
  // Serves until Stop; the requests under way are answered before it returns.
  void Serve();
  // Stops accepting connections. Safe from any thread; does nothing before Serve
  // has started listening (see IsServing).
  void Stop();
  bool IsServing() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
