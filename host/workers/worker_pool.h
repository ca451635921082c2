// The server's pool of ready workers: hands each call to an idle worker, waits
// for its answer within the call time limit, and replaces a worker that dies or
// overruns. Thread-safe; each HTTP thread runs its calls through Run.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "unique_fd.h"
#include "workers/worker_spawner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct PoolLimits {
  std::chrono::milliseconds callTimeout{30000};   // then the worker is killed: 504
  std::chrono::milliseconds queueTimeout{5000};   // no idle worker this long: 503
};

class WorkerPool {
 public:
  WorkerPool(WorkerSpawner* spawner, PoolLimits limits) : spawner_(spawner), limits_(limits) {}
  ~WorkerPool() { Stop(); }

  // Starts `count` workers.
  Status Start(int count);
  // Runs `request` on a worker. When the answer's body is in the call's output,
  // `output` holds that file (the caller reads it); otherwise it stays empty.
  // A dead worker gives 500, an overrun 504, a full pool 503.
  CallAnswer Run(const CallRequest& request, UniqueFd* output);
  // Closes every idle worker's channel (they exit) and refuses new calls.
  void Stop();

 private:
  struct Worker {
    UniqueFd channel;
    pid_t pid = -1;
  };
  bool Take(Worker* worker);
  void Give(Worker worker);
  // Drops `worker` (killing it first when `kill`) and starts another in its place.
  void Replace(Worker worker, bool kill);

  WorkerSpawner* spawner_;
  PoolLimits limits_;
  std::mutex mutex_;
  std::condition_variable idleChanged_;
  std::vector<Worker> idle_;
  int lost_ = 0;  // workers that died and could not be replaced yet
  bool stopped_ = false;
};
