// The sign-in sessions of `serve`, kept in memory only: a restart signs everyone
// out. Ids and CSRF tokens are 256-bit random values from libsodium, in hex.
// Thread-safe.
#pragma once

#include "base/clock.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

struct Session {
  std::string id;
  std::string user;
  std::string csrfToken;
  std::chrono::steady_clock::time_point created;
  std::chrono::steady_clock::time_point lastUsed;
};

class SessionStore {
 public:
  // `clock` tells the time; tests give one of their own.
  SessionStore(std::chrono::seconds idleLimit, std::chrono::seconds lifeLimit,
               SteadyClock clock = std::chrono::steady_clock::now)
      : idleLimit_(idleLimit), lifeLimit_(lifeLimit), clock_(std::move(clock)) {}

  // A new session for `user`, with a new id and token.
  Session Create(const std::string& user);
  // The live session `id`, marked as used now. A session unused for the idle
  // limit, or older than the life limit, is gone.
  bool Find(const std::string& id, Session* session);
  void Remove(const std::string& id);

 private:
  void DropExpired(std::chrono::steady_clock::time_point now);
  bool Expired(const Session& session, std::chrono::steady_clock::time_point now) const;

  std::chrono::seconds idleLimit_;
  std::chrono::seconds lifeLimit_;
  SteadyClock clock_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;
  std::chrono::steady_clock::time_point lastSweep_;
};

// 32 random bytes in lower-case hex.
std::string RandomToken();
// Compares two tokens in a time that does not depend on where they differ.
bool SameToken(const std::string& a, const std::string& b);
