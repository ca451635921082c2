// The dispatcher's turns: requests out and answers in, as the channels take and
// give them, calls from the line for idle workers, and the time limits checked
// as it goes.
#include "workers/call_dispatcher.h"

#include "call/host_error.h"
#include "workers/worker_protocol.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The time limits are checked at most this often when the loop is busy.
constexpr std::chrono::milliseconds kExpiryInterval{10};
// A call goes to at most this many workers that turn out to have gone.
constexpr int kMostTries = 3;

}  // namespace

thread_local const CallDispatcher* CallDispatcher::tRunning = nullptr;

CallDispatcher::CallDispatcher(PoolLimits limits, CallLine* line, std::function<void()> lost,
                               std::function<bool(uint64_t)> spawnerGone)
    : limits_(limits), line_(line), lost_(std::move(lost)), spawnerGone_(std::move(spawnerGone)) {}

CallDispatcher::~CallDispatcher() = default;

Status CallDispatcher::Open() {
  epoll_.Reset(epoll_create1(EPOLL_CLOEXEC));
  wake_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;
  if (!epoll_.valid() || !wake_.valid() ||
      epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &event) != 0) {
    return Status::Error(std::string("cannot watch the workers: ") + strerror(errno));
  }
  int wake = wake_.get();
  member_.wake = [wake] { eventfd_write(wake, 1); };
  line_->Join(&member_);
  return Status::Ok();
}

void CallDispatcher::AddWorker(UniqueFd channel, pid_t pid, uint64_t spawner) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return;  // the channel closes here and the worker exits
  bool wasEmpty = newWorkers_.empty();
  newWorkers_.push_back({std::move(channel), pid, spawner});
  if (wasEmpty) eventfd_write(wake_.get(), 1);
}

void CallDispatcher::Submit(std::string frame, std::string name, CallDone done) {
  PendingCall call;
  call.frame = std::move(frame);
  call.name = std::move(name);
  call.done = std::move(done);
  call.until = Clock::now() + limits_.queueTimeout;
  if (stopped_) return Answer(&call, 503, "the server is stopping");
  if (RunsHere()) return Dispatch(std::move(call), false);
  if (!line_->Place(std::move(call), nullptr)) Answer(&call, 503, "the server is stopping");
}

void CallDispatcher::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  eventfd_write(wake_.get(), 1);
}

bool CallDispatcher::RunOnce(std::chrono::milliseconds timeout) {
  if (stopped_) return false;
  tRunning = this;
  epoll_event events[64];
  int count = epoll_wait(epoll_.get(), events, 64, static_cast<int>(timeout.count()));
  bool stop = false;
  for (int i = 0; i < count; ++i) {
    Worker* worker = static_cast<Worker*>(events[i].data.ptr);
    if (worker == nullptr) {
      eventfd_t ignored;
      eventfd_read(wake_.get(), &ignored);
      TakeInbox();
      DrawFromLine();
      if (idle_.empty()) line_->PassOn(&member_);
      std::lock_guard<std::mutex> lock(mutex_);
      stop = stopping_;
      continue;
    }
    if (!worker->channel.valid()) continue;  // dropped by an event before this one
    if ((events[i].events & EPOLLOUT) != 0 && worker->waitingToSend) SendRequest(worker);
    if (worker->channel.valid() && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
      ReadAnswer(worker);
    }
  }
  Clock::time_point now = Clock::now();
  if (now - lastExpiry_ >= kExpiryInterval) Expire(now);
  for (Worker* worker : dropped_) workers_.erase(worker->self);
  dropped_.clear();
  if (stop) Shutdown();
  return !stop;
}

void CallDispatcher::TakeInbox() {
  std::vector<NewWorker> arrived;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    arrived.swap(newWorkers_);
  }
  for (auto& entry : arrived) {
    workers_.emplace_back();
    Worker* worker = &workers_.back();
    worker->self = std::prev(workers_.end());
    worker->channel = std::move(entry.channel);
    worker->pid = entry.pid;
    worker->spawner = entry.spawner;
    if (Watch(worker, EPOLL_CTL_ADD, false)) idle_.push_back(worker);
  }
  CountIdle();
}

// Watches a channel for its answer and its end and, when `forRoom`, for room to
// send the rest of a request. A worker that cannot be watched is dropped.
bool CallDispatcher::Watch(Worker* worker, int op, bool forRoom) {
  epoll_event event{};
  event.events = forRoom ? EPOLLIN | EPOLLOUT : EPOLLIN;
  event.data.ptr = worker;
  worker->waitingToSend = forRoom;
  if (epoll_ctl(epoll_.get(), op, worker->channel.get(), &event) == 0) return true;
  Drop(worker, true);
  return false;
}

void CallDispatcher::Dispatch(PendingCall call, bool first) {
  while (!idle_.empty()) {
    Worker* worker = idle_.back();
    idle_.pop_back();
    CountIdle();
    // Another dispatcher may have seen this worker's spawner go.
    if (!line_->HasGone(worker->spawner)) return Assign(worker, std::move(call));
    Drop(worker, false);
  }
  if (!line_->Place(std::move(call), &member_, first)) Answer(&call, 503, "the server is stopping");
}

void CallDispatcher::Offer(Worker* worker) {
  idle_.push_back(worker);
  CountIdle();
  DrawFromLine();
}

void CallDispatcher::DrawFromLine() {
  PendingCall call;
  while (!idle_.empty() && line_->Take(&call)) Dispatch(std::move(call), true);
}

void CallDispatcher::Assign(Worker* worker, PendingCall call) {
  worker->busy = true;
  worker->call = std::move(call);
  worker->sent = 0;
  worker->until = Clock::now() + limits_.callTimeout;
  SendRequest(worker);
}

void CallDispatcher::SendRequest(Worker* worker) {
  const std::string& frame = worker->call.frame;
  while (worker->sent < frame.size()) {
    ssize_t n = send(worker->channel.get(), frame.data() + worker->sent, frame.size() - worker->sent,
                     MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      worker->sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!worker->waitingToSend) Watch(worker, EPOLL_CTL_MOD, true);
      return;
    } else {
      // The worker went while idle (killed from outside, say): the request
      // could not reach it, so the call has not run and goes to another.
      PendingCall call = TakeCall(worker);
      Drop(worker, false);
      CheckTheOthers(worker->spawner);
      if (++call.tries == kMostTries) return Answer(&call, 500, "the worker for this call has died");
      return Dispatch(std::move(call), true);
    }
  }
  std::string().swap(worker->call.frame);  // a large request's memory goes now
  if (worker->waitingToSend) Watch(worker, EPOLL_CTL_MOD, false);
}

void CallDispatcher::ReadAnswer(Worker* worker) {
  if (!worker->busy) {
    // An idle worker has nothing to say: it went, and costs no client.
    Drop(worker, false);
    CheckTheOthers(worker->spawner);
    return;
  }
  FrameReceiver::Progress progress = worker->answer.Read(worker->channel.get(), MSG_DONTWAIT);
  if (progress == FrameReceiver::Progress::kPartial) return;
  CallAnswer answer;
  if (progress == FrameReceiver::Progress::kClosed ||
      !ReadCallAnswer(worker->answer.frame(), *worker->answer.fd(), &answer)) {
    fprintf(stderr, "vexo-webapi: the worker %d died during %s; replaced\n",
            static_cast<int>(worker->pid), worker->call.name.c_str());
    PendingCall call = TakeCall(worker);
    Drop(worker, false);
    CheckTheOthers(worker->spawner);
    return Answer(&call, 500, "the worker for this call crashed");
  }
  UniqueFd body;
  if (answer.bodyInOutput) body = std::move(*worker->answer.fd());
  worker->answer.Reset();
  PendingCall call = TakeCall(worker);
  Offer(worker);
  call.done(std::move(answer), std::move(body));
}

PendingCall CallDispatcher::TakeCall(Worker* worker) {
  worker->busy = false;
  return std::move(worker->call);
}

void CallDispatcher::Expire(Clock::time_point now) {
  lastExpiry_ = now;
  for (PendingCall& call : line_->TakeExpired(now)) {
    Answer(&call, 503, "every worker is busy; try again later");
  }
  std::vector<Worker*> overran;
  for (Worker& worker : workers_) {
    if (worker.busy && worker.channel.valid() && worker.until <= now) overran.push_back(&worker);
  }
  for (Worker* worker : overran) {
    fprintf(stderr, "vexo-webapi: %s ran past the time limit; worker %d killed\n",
            worker->call.name.c_str(), static_cast<int>(worker->pid));
    PendingCall call = TakeCall(worker);
    Drop(worker, true);
    Answer(&call, 504, "the call took too long and was stopped");
  }
}

void CallDispatcher::Drop(Worker* worker, bool kill) {
  // Only a worker that overran is alive for sure. One whose channel has closed
  // is gone, and its pid, reaped at once by the spawner, may name another
  // process already.
  if (kill) ::kill(worker->pid, SIGKILL);
  if (worker->busy) Answer(&worker->call, 500, "the worker for this call has died");
  worker->busy = false;
  // Taken out of the epoll set before it closes: closing alone would not do
  // while the descriptor lives on elsewhere (in a child that the spawner's
  // restart is making, say), and the set would name a freed worker.
  epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, worker->channel.get(), nullptr);
  worker->channel.Reset();
  idle_.erase(std::remove(idle_.begin(), idle_.end(), worker), idle_.end());
  CountIdle();
  dropped_.push_back(worker);
  lost_();
}

void CallDispatcher::CheckTheOthers(uint64_t spawner) {
  std::vector<Worker*> made;
  for (Worker* worker : idle_) {
    if (worker->spawner == spawner) made.push_back(worker);
  }
  if (!line_->HasGone(spawner)) {
    if (!spawnerGone_(spawner)) return;
    line_->SpawnerGone(spawner);
  }
  for (Worker* worker : made) Drop(worker, false);
}

void CallDispatcher::Answer(PendingCall* call, int status, const std::string& message) {
  call->done(HostErrorAnswer(status, message), UniqueFd());
}

void CallDispatcher::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    newWorkers_.clear();
  }
  for (Worker& worker : workers_) {
    if (worker.busy && worker.channel.valid()) Answer(&worker.call, 503, "the server is stopping");
  }
  idle_.clear();
  CountIdle();
  workers_.clear();
}
