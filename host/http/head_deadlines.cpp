// Keeping the connections' deadlines, and the sweep that enforces them. A
// request's own path touches only its connection's atomic deadline; the mutex
// is taken once when a connection opens and once when it closes.
#include "http/head_deadlines.h"

#include <sys/socket.h>

namespace {

constexpr std::chrono::seconds kSweepInterval{1};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

HeadDeadlines::HeadDeadlines(std::chrono::nanoseconds allowed)
    : allowed_(allowed), sweeper_([this] { Sweep(); }) {}

HeadDeadlines::~HeadDeadlines() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  sweeper_.join();
}

HeadDeadlines::Entry* HeadDeadlines::Open(int socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.emplace_back(socket);
  Entry* entry = &entries_.back();
  entry->self_ = std::prev(entries_.end());
  Wait(entry);
  return entry;
}

void HeadDeadlines::Wait(Entry* entry) {
  entry->due_.store(Now() + allowed_.count(), std::memory_order_relaxed);
}

void HeadDeadlines::Clear(Entry* entry) { entry->due_.store(0, std::memory_order_relaxed); }

void HeadDeadlines::Close(Entry* entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(entry->self_);
}

void HeadDeadlines::Sweep() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_.wait_for(lock, kSweepInterval, [this] { return stopped_; })) {
    int64_t now = Now();
    for (Entry& entry : entries_) {
      int64_t due = entry.due_.load(std::memory_order_relaxed);
      if (due == 0 || due > now || !entry.due_.compare_exchange_strong(due, 0)) continue;
      // Held under the mutex: the socket cannot be closed, and its number
      // reused, before Close has taken the entry out.
      shutdown(entry.socket_, SHUT_RDWR);
    }
  }
}
