// The settings of `serve`'s HTTP server.
#pragma once

#include "http/auth_limiter.h"

#include <chrono>
#include <cstddef>
#include <string>

struct ServerSettings {
  std::string stateDir;      // absolute
  std::string host = "127.0.0.1";
  int port = 8080;
  int connectionsPerAddress = 256;   // more from one client address are refused
  std::chrono::seconds idleTimeout{15};  // a connection silent this long is closed
  // A request's head must have come whole this long after its first byte, and
  // that byte within the idle timeout of the connection's start or of the
  // previous answer.
  std::chrono::seconds headTimeout{10};
  size_t bodyLimit = 32u << 20;
  std::chrono::seconds sessionIdle{30 * 60};
  std::chrono::seconds sessionLife{12 * 60 * 60};
  LockoutLimits lockout;
  int signInChecks = 4;      // passwords checked at once, 64 MiB each
};
