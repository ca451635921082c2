// Makes worker processes for the HTTP server.
//
// Forking a process that runs threads is unsafe (only the forking thread lives
// on in the child, with whatever locks the others held), and the server runs
// HTTP threads for its whole life. So the server starts a small single-threaded
// "spawner", this program run anew (`vexo-webapi spawner`, started with
// posix_spawn, which is safe from a process with threads): it joins the view
// of the server's state, loads the modules, and forks every worker on request:
// it makes a socket pair, forks, and sends the server its end of the pair and
// the worker's pid over SCM_RIGHTS. When the spawner dies, the next request
// starts another one. The spawner ignores SIGCHLD, so dead workers are reaped
// by the kernel. Every process of the family exits once the server is gone:
// the spawner and the workers read EOF on their sockets, and PR_SET_PDEATHSIG
// ends the workers of a spawner that is killed.
#pragma once

#include "base/status.h"
#include "unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The descriptor on which a spawner finds its control socket.
constexpr int kSpawnerControlFd = 3;

// The body of a worker: serves calls on `channel` until it closes, then returns.
using WorkerMain = std::function<void(int channel)>;

class WorkerSpawner {
 public:
  // A spawner is this program run with `arguments` (its subcommand and options).
  explicit WorkerSpawner(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

  // Starts the spawner.
  Status Start();
  // A new worker: the server's end of its channel, its pid and the number of
  // the spawner that made it. When the spawner has gone, starts a new one first
  // (after a pause of a second when the one that went had made no worker).
  // Thread-safe.
  Status Spawn(UniqueFd* channel, pid_t* pid, uint64_t* spawner);
  // Ends the spawner; workers already made live on until their channels close.
  void Stop();
  // True when the spawner numbered `spawner` has died, and so every worker it
  // made dies with it. Seen before the first of them dies: a dying spawner
  // closes its sockets before its children are signalled. Stays true after a
  // new spawner has been started. Thread-safe, and never waits for Spawn.
  bool HasGone(uint64_t spawner) const;

 private:
  enum class Asked { kOk, kRefused, kGone };
  Status Launch();
  Asked Ask(UniqueFd* channel, pid_t* pid, uint64_t* spawner, Status* status);
  void Reap();

  std::vector<std::string> arguments_;
  std::mutex mutex_;
  UniqueFd control_;
  pid_t pid_ = -1;
  // For HasGone, under their own lock: the running spawner's number, and a
  // copy of the server's end of its socket, watched for the spawner's end.
  mutable std::mutex watchMutex_;
  uint64_t number_ = 0;
  UniqueFd watch_;
  bool stopped_ = false;
  bool madeWorker_ = false;  // the running spawner has made a worker
  std::chrono::steady_clock::time_point started_;
};

// The spawner's side: forks a worker running `workerMain` for each request on
// `control` until the server closes it, then exits.
[[noreturn]] void RunSpawner(UniqueFd control, const WorkerMain& workerMain);
