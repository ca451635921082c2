// What the dispatchers of one pool share. Each HTTP thread runs a dispatcher of
// its own with its own workers, so that a call and its answer stay on the
// thread that took the request; a call that finds none of that thread's workers
// idle waits here, in the order the calls came, for whichever worker of the pool
// is free first, and one dispatcher with an idle worker is woken for it. The
// line also carries the news that a spawner has gone, which one dispatcher sees
// and all must heed. Thread-safe.
#pragma once

#include "call/call_request.h"
#include "unique_fd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A call's answer, and the file that holds its body when it is in one
// (CallAnswer::bodyInOutput).
using CallDone = std::function<void(CallAnswer answer, UniqueFd body)>;

struct PendingCall {
  std::string frame;  // CallRequestFrame
  std::string name;   // for the log
  CallDone done;
  int tries = 0;      // workers that went before they could take it
  std::chrono::steady_clock::time_point until;  // in line: the queue limit
};

class CallLine {
 public:
  // A dispatcher that may be woken for the line: its count of idle workers,
  // which it keeps, and how to wake it.
  struct Member {
    std::atomic<int> idle{0};
    std::function<void()> wake;
  };

  // Joins before any call is placed; `member` must outlive the line's use.
  void Join(Member* member);

  // Puts `call` at the end of the line (or, when `first`, at its head: a call
  // whose worker went before it could take it), and wakes a member other than
  // `from` that has an idle worker, if one has. False, `call` untouched, once
  // the line is closed.
  bool Place(PendingCall&& call, const Member* from, bool first = false);
  // Wakes a member other than `from` with an idle worker when calls wait: what
  // `from` does when it was woken and has no idle worker left.
  void PassOn(const Member* from);
  // Takes the call at the head of the line, if there is one.
  bool Take(PendingCall* call);
  // The calls whose queue limit has passed by `now`, taken out of the line.
  std::vector<PendingCall> TakeExpired(std::chrono::steady_clock::time_point now);
  // Closes the line for good, and gives back every call in it.
  std::vector<PendingCall> Close();

  // Every worker made by a spawner numbered `spawner` or lower is dying.
  void SpawnerGone(uint64_t spawner);
  // Whether a worker made by `spawner` is known to be dying.
  bool HasGone(uint64_t spawner) const { return spawner <= goneThrough_.load(); }

 private:
  std::mutex mutex_;
  std::deque<PendingCall> calls_;
  std::atomic<size_t> size_{0};  // calls_.size(), read without the lock
  std::vector<Member*> members_;
  bool closed_ = false;
  std::atomic<uint64_t> goneThrough_{0};

  void WakeOne(const Member* from);  // under mutex_
};
