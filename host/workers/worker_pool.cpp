// Handing calls to workers and replacing the ones that fail.
#include "workers/worker_pool.h"

#include "call/host_error.h"
#include "workers/worker_protocol.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

Status WorkerPool::Start(int count) {
  for (int i = 0; i < count; ++i) {
    Worker worker;
    Status status = spawner_->Spawn(&worker.channel, &worker.pid);
    if (!status.ok()) return status;
    Give(std::move(worker));
  }
  return Status::Ok();
}

bool WorkerPool::Take(Worker* worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto until = std::chrono::steady_clock::now() + limits_.queueTimeout;
  while (!stopped_ && idle_.empty()) {
    if (lost_ > 0) {
      // A worker died and could not be replaced then: try again now.
      --lost_;
      lock.unlock();
      Worker fresh;
      bool made = spawner_->Spawn(&fresh.channel, &fresh.pid).ok();
      lock.lock();
      if (made) {
        *worker = std::move(fresh);
        return true;
      }
      ++lost_;
    }
    if (idleChanged_.wait_until(lock, until) == std::cv_status::timeout && idle_.empty()) {
      return false;
    }
  }
  if (stopped_) return false;
  *worker = std::move(idle_.back());
  idle_.pop_back();
  return true;
}

void WorkerPool::Give(Worker worker) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return;  // the worker's channel closes here and it exits
  idle_.push_back(std::move(worker));
  idleChanged_.notify_one();
}

void WorkerPool::Replace(Worker worker, bool kill) {
  // Only a worker that overran is still alive for sure. One whose channel has
  // closed is gone, and its pid, reaped at once by the spawner, may already
  // name another process.
  if (kill) ::kill(worker.pid, SIGKILL);
  worker.channel.Reset();
  Worker fresh;
  Status status = spawner_->Spawn(&fresh.channel, &fresh.pid);
  if (status.ok()) {
    Give(std::move(fresh));
    return;
  }
  fprintf(stderr, "vexo-webapi: %s\n", status.message().c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  ++lost_;
}

CallAnswer WorkerPool::Run(const CallRequest& request, UniqueFd* output) {
  Worker worker;
  for (int tries = 0;; ++tries) {
    if (!Take(&worker)) return HostErrorAnswer(503, "every worker is busy; try again later");
    if (SendCallRequest(worker.channel.get(), request)) break;
    // The worker went while idle (killed from outside, say): the request cannot
    // be sent to a closed channel, so the call has not run and goes to another.
    Replace(std::move(worker), false);
    if (tries == 3) return HostErrorAnswer(500, "the worker for this call has died");
  }
  CallAnswer answer;
  auto deadline = std::chrono::steady_clock::now() + limits_.callTimeout;
  switch (ReceiveCallAnswer(worker.channel.get(), deadline, &answer, output)) {
    case ChannelResult::kOk:
      if (!answer.bodyInOutput) output->Reset();
      Give(std::move(worker));
      return answer;
    case ChannelResult::kTimedOut:
      fprintf(stderr, "vexo-webapi: %s.%s ran past the time limit; worker %d killed\n",
              request.api.c_str(), request.method.c_str(), static_cast<int>(worker.pid));
      Replace(std::move(worker), true);
      output->Reset();
      return HostErrorAnswer(504, "the call took too long and was stopped");
    case ChannelResult::kClosed:
      break;
  }
  fprintf(stderr, "vexo-webapi: the worker %d died during %s.%s; replaced\n",
          static_cast<int>(worker.pid), request.api.c_str(), request.method.c_str());
  Replace(std::move(worker), false);
  output->Reset();
  return HostErrorAnswer(500, "the worker for this call crashed");
}

void WorkerPool::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  idle_.clear();
  idleChanged_.notify_all();
}
