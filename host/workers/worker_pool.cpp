// Starting the pool's threads, and replacing the workers that it loses.
#include "workers/worker_pool.h"

#include "workers/worker_protocol.h"

#include <cstdio>

namespace {

constexpr std::chrono::seconds kRetryPause{1};

}  // namespace

WorkerPool::WorkerPool(WorkerSpawner* spawner, PoolLimits limits)
    : spawner_(spawner),
      dispatcher_(limits, [this] { Replace(); }, [spawner](uint64_t made) { return spawner->HasGone(made); }) {}

WorkerPool::~WorkerPool() { Stop(); }

Status WorkerPool::Start(int count) {
  Status status = dispatcher_.Open();
  for (int i = 0; status.ok() && i < count; ++i) {
    UniqueFd channel;
    pid_t pid = -1;
    uint64_t made = 0;
    status = spawner_->Spawn(&channel, &pid, &made);
    if (status.ok()) dispatcher_.AddWorker(std::move(channel), pid, made);
  }
  if (!status.ok()) return status;
  dispatcherThread_ = std::thread([this] { dispatcher_.Run(); });
  spawnThread_ = std::thread([this] { Spawn(); });
  return Status::Ok();
}

void WorkerPool::Run(const CallRequest& request, CallDone done) {
  dispatcher_.Submit(CallRequestFrame(request), request.api + "." + request.method,
                     std::move(done));
}

void WorkerPool::Replace() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++wanted_;
  changed_.notify_one();
}

void WorkerPool::Spawn() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopped_ || wanted_ > 0; });
    if (stopped_) return;
    lock.unlock();
    UniqueFd channel;
    pid_t pid = -1;
    uint64_t made = 0;
    Status status = spawner_->Spawn(&channel, &pid, &made);
    lock.lock();
    if (status.ok()) {
      --wanted_;
      dispatcher_.AddWorker(std::move(channel), pid, made);
      continue;
    }
    fprintf(stderr, "vexo-webapi: %s\n", status.message().c_str());
    changed_.wait_for(lock, kRetryPause, [this] { return stopped_; });
  }
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  dispatcher_.Stop();
  if (dispatcherThread_.joinable()) dispatcherThread_.join();
  if (spawnThread_.joinable()) spawnThread_.join();
}
