// The server's pool of ready workers. A call goes to an idle worker, or waits in
// line for one, and no thread of the caller's waits for it meanwhile: the
// dispatcher (call_dispatcher.h) sends the requests, reads the answers and keeps
// the time limits on a thread of its own, and a second thread asks the spawner
// for the workers that replace those that die or overrun. Thread-safe.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "workers/call_dispatcher.h"
#include "workers/worker_spawner.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class WorkerPool {
 public:
  WorkerPool(WorkerSpawner* spawner, PoolLimits limits);
  ~WorkerPool();

  // Starts `count` workers, then the pool's threads.
  Status Start(int count);
  // Runs `request` on a worker and calls `done` once with its answer, as
  // CallDispatcher::Submit says: on the pool's thread, which it must not hold
  // up. A dead worker gives 500, an overrun 504, a full pool 503.
  void Run(const CallRequest& request, CallDone done);
  // Ends the pool's threads: calls not answered yet get 503 and every worker's
  // channel is closed, so that each exits once its call is done. Calls after
  // this get 503 at once.
  void Stop();

 private:
  // The spawn thread: makes a worker for each one lost, trying again each
  // second while the spawner cannot make one.
  void Replace();
  void Spawn();

  WorkerSpawner* spawner_;
  CallDispatcher dispatcher_;
  std::thread dispatcherThread_;
  std::thread spawnThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int wanted_ = 0;  // workers lost and not replaced yet
  bool stopped_ = false;
};
