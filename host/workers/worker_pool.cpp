// Starting the pool's dispatchers and workers, and replacing the workers that
// it loses.
#include "workers/worker_pool.h"

#include "call/host_error.h"
#include "workers/worker_protocol.h"

#include <cstdio>

namespace {

constexpr std::chrono::seconds kRetryPause{1};

}  // namespace

WorkerPool::WorkerPool(WorkerSpawner* spawner, PoolLimits limits, int threads) : spawner_(spawner) {
  // At least one dispatcher is made even for a count of 0 or less, since Run takes the front one
  // without checking.
  for (size_t i = 0; i < static_cast<size_t>(threads > 0 ? threads : 1); ++i) {
    dispatchers_.push_back(std::make_unique<CallDispatcher>(
        limits, &line_, [this, i] { Replace(i); },
        [spawner](uint64_t made) { return spawner->HasGone(made); }));
  }
}

WorkerPool::~WorkerPool() { Stop(); }

Status WorkerPool::Start(int count) {
  Status status = Status::Ok();
  for (auto& dispatcher : dispatchers_) {
    if (status.ok()) status = dispatcher->Open();
  }
  for (int i = 0; status.ok() && i < count; ++i) {
    UniqueFd channel;
    pid_t pid = -1;
    uint64_t made = 0;
    status = spawner_->Spawn(&channel, &pid, &made);
    if (status.ok()) {
      // Dealt by remainder: 3 workers over 2 dispatchers go to 0, 1 and 0.
      CallDispatcher& dealt = *dispatchers_[static_cast<size_t>(i) % dispatchers_.size()];
      dealt.AddWorker(std::move(channel), pid, made);
    }
  }
  if (!status.ok()) return status;
  spawnThread_ = std::thread([this] { Spawn(); });
  return Status::Ok();
}

void WorkerPool::Run(const CallRequest& request, CallDone done) {
  // A caller on a thread that runs no dispatcher gets the first one.
  CallDispatcher* chosen = dispatchers_.front().get();
  for (auto& dispatcher : dispatchers_) {
    if (dispatcher->RunsHere()) chosen = dispatcher.get();
  }
  chosen->Submit(CallRequestFrame(request), request.api + "." + request.method, std::move(done));
}

void WorkerPool::Replace(size_t dispatcher) {
  std::lock_guard<std::mutex> lock(mutex_);
  wanted_.push_back(dispatcher);
  changed_.notify_one();
}

void WorkerPool::Spawn() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopped_ || !wanted_.empty(); });
    if (stopped_) return;
    size_t dispatcher = wanted_.front();
    // Spawn can block, so the lock is released for Replace and Stop. The entry stays queued
    // meanwhile: others only append and this thread alone pops, so the front is still the same one
    // afterwards.
    lock.unlock();
    UniqueFd channel;
    pid_t pid = -1;
    uint64_t made = 0;
    Status status = spawner_->Spawn(&channel, &pid, &made);
    lock.lock();
    if (status.ok()) {
      wanted_.pop_front();
      dispatchers_[dispatcher]->AddWorker(std::move(channel), pid, made);
      continue;
    }
    fprintf(stderr, "vexo-webapi: %s\n", status.message().c_str());
    // The failed entry is still at the front and is tried again. The condition leaves out
    // `wanted_`, so another lost worker does not cut the pause short.
    changed_.wait_for(lock, kRetryPause, [this] { return stopped_; });
  }
}

void WorkerPool::Stop() {
  {
    // The lock ends with this block: the spawn thread needs it to see `stopped_` and return, and
    // the join below would otherwise wait forever.
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  for (PendingCall& call : line_.Close()) {
    call.done(HostErrorAnswer(503, "the server is stopping"), UniqueFd());
  }
  for (auto& dispatcher : dispatchers_) dispatcher->Stop();
  // Not joinable when Start failed before making the thread, or when the destructor calls Stop
  // again.
  if (spawnThread_.joinable()) spawnThread_.join();
}
