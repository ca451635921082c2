// Makes worker processes for the HTTP server.
//
// Forking a process that runs threads is unsafe (only the forking thread lives
// on in the child, with whatever locks the others held), yet the server must
// replace a crashed worker long after its HTTP threads have started. So before
// any thread exists the server forks one small single-threaded "spawner", which
// inherits the sandbox's mount namespace and the loaded modules. The spawner
// forks every worker on request: it makes a socket pair, forks, and sends the
// server its end of the pair and the worker's pid over SCM_RIGHTS. The spawner
// ignores SIGCHLD, so dead workers are reaped by the kernel. Every process of the
// family exits once the server is gone: the spawner and the workers read EOF on
// their sockets, and PR_SET_PDEATHSIG covers a server killed outright.
#pragma once

#include "status.h"
#include "worker_fd.h"

#include <sys/types.h>

#include <functional>
#include <mutex>

// The body of a worker: serves calls on `channel` until it closes, then returns.
using WorkerMain = std::function<void(int channel)>;

class WorkerSpawner {
 public:
  // Forks the spawner. Call while the process has a single thread.
  Status Start(WorkerMain workerMain);
  // A new worker: the server's end of its channel and its pid. Thread-safe.
  Status Spawn(UniqueFd* channel, pid_t* pid);
  // Ends the spawner; workers already made live on until their channels close.
  void Stop();

 private:
  std::mutex mutex_;
  UniqueFd control_;
  pid_t pid_ = -1;
};
