// The server's pool of ready workers, shared among the HTTP threads: each runs
// one of the pool's dispatchers (call_dispatcher.h) in its own loop, with its
// share of the workers, so that a call and its answer stay on the thread that
// took the request; a call that finds that share busy waits in the pool's line
// for the first worker free. No thread of the caller's waits for a call. A
// thread of the pool's own asks the spawner for the workers that replace those
// that die or overrun. Thread-safe.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "workers/call_dispatcher.h"
#include "workers/call_line.h"
#include "workers/worker_spawner.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // With one dispatcher for each of `threads` threads that will run them.
  WorkerPool(WorkerSpawner* spawner, PoolLimits limits, int threads);
  ~WorkerPool();

  // Starts `count` workers, dealt out in turn among the dispatchers, then the
  // spawn thread.
  Status Start(int count);
  int threads() const { return static_cast<int>(dispatchers_.size()); }
  // The dispatcher that thread `index` runs, with CallDispatcher::RunOnce.
  CallDispatcher& dispatcher(int index) { return *dispatchers_[static_cast<size_t>(index)]; }
  // Runs `request` on a worker and calls `done` once with its answer, as
  // CallDispatcher::Submit says: on a thread that runs a dispatcher, which it
  // must not hold up. A dead worker gives 500, an overrun 504, a full pool 503.
  void Run(const CallRequest& request, CallDone done);
  // Ends the pool: the calls in line get 503 at once, each dispatcher answers
  // 503 to the calls its workers run and closes their channels on its next
  // turn, so that each worker exits once its call is done. Calls after this get
  // 503 at once.
  void Stop();

 private:
  // The spawn thread: makes a worker for each one lost, for the dispatcher
  // that lost it, trying again each second while the spawner cannot make one.
  void Replace(size_t dispatcher);
  void Spawn();

  WorkerSpawner* spawner_;
  CallLine line_;
  std::vector<std::unique_ptr<CallDispatcher>> dispatchers_;
  std::thread spawnThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<size_t> wanted_;  // for each worker lost and not replaced yet, its dispatcher
  bool stopped_ = false;
};
