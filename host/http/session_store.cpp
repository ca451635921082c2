// In-memory sessions with idle and absolute expiry.
#include "http/session_store.h"

#include <sodium.h>

#include <iterator>

// Creates, finds and removes sessions in one map under one mutex, and makes and compares the
// tokens they carry. Create and Find read the clock, take the lock, then let DropExpired sweep the
// map. Since that sweep runs at most once a minute, Find still tests the entry it found, so an
// expired session is refused between sweeps too.
std::string RandomToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool SameToken(const std::string& a, const std::string& b) {
  // sodium_memcmp reads the same length from both, so sizes must match first; two empty tokens
  // never count as equal.
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool SessionStore::Expired(const Session& session,
                           std::chrono::steady_clock::time_point now) const {
  return now - session.lastUsed >= idleLimit_ || now - session.created >= lifeLimit_;
}

// The caller must hold mutex_.
void SessionStore::DropExpired(std::chrono::steady_clock::time_point now) {
  if (now - lastSweep_ < std::chrono::minutes(1)) return;
  lastSweep_ = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    it = Expired(it->second, now) ? sessions_.erase(it) : std::next(it);
  }
}

Session SessionStore::Create(const std::string& user) {
  auto now = clock_();
  Session session{RandomToken(), user, RandomToken(), now, now};
  std::lock_guard<std::mutex> lock(mutex_);
  DropExpired(now);
  sessions_[session.id] = session;
  return session;
}

bool SessionStore::Find(const std::string& id, Session* session) {
  auto now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  DropExpired(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return false;
  if (Expired(it->second, now)) {
    sessions_.erase(it);
    return false;
  }
  // created stays as it was, so steady use cannot carry a session past lifeLimit_.
  it->second.lastUsed = now;
  *session = it->second;
  return true;
}

void SessionStore::Remove(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(id);
}
