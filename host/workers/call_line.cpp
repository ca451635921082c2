// The shared line. A call is placed before the idle counts are read, and a
// dispatcher counts a worker idle before it looks at the line (both through
// sequentially consistent atomics), so a call placed while a worker falls idle
// is seen by one of the two; and a dispatcher woken for a call that its own
// calls took the idle worker from passes the call on. So no call waits while a
// worker of the pool idles.
#include "workers/call_line.h"

#include <iterator>

void CallLine::Join(Member* member) {
  std::lock_guard<std::mutex> lock(mutex_);
  members_.push_back(member);
}

bool CallLine::Place(PendingCall&& call, const Member* from, bool first) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return false;
  if (first) {
    calls_.push_front(std::move(call));
  } else {
    calls_.push_back(std::move(call));
  }
  size_.store(calls_.size());
  WakeOne(from);
  return true;
}

void CallLine::PassOn(const Member* from) {
  if (size_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!calls_.empty()) WakeOne(from);
}

void CallLine::WakeOne(const Member* from) {
  for (Member* member : members_) {
    if (member != from && member->idle.load() > 0) {
      member->wake();
      return;
    }
  }
}

bool CallLine::Take(PendingCall* call) {
  if (size_.load() == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (calls_.empty()) return false;
  *call = std::move(calls_.front());
  calls_.pop_front();
  size_.store(calls_.size());
  return true;
}

std::vector<PendingCall> CallLine::TakeExpired(std::chrono::steady_clock::time_point now) {
  std::vector<PendingCall> expired;
  if (size_.load() == 0) return expired;
  std::lock_guard<std::mutex> lock(mutex_);
  while (!calls_.empty() && calls_.front().until <= now) {
    expired.push_back(std::move(calls_.front()));
    calls_.pop_front();
  }
  size_.store(calls_.size());
  return expired;
}

std::vector<PendingCall> CallLine::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  std::vector<PendingCall> all(std::make_move_iterator(calls_.begin()),
                               std::make_move_iterator(calls_.end()));
  calls_.clear();
  size_.store(0);
  return all;
}

void CallLine::SpawnerGone(uint64_t spawner) {
  uint64_t known = goneThrough_.load();
  while (known < spawner && !goneThrough_.compare_exchange_weak(known, spawner)) {
  }
}
