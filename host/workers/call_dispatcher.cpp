// The dispatcher's loop: requests out and answers in, as the channels take and
// give them, and the time limits checked as it goes.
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

// The longest the loop sleeps, and so how late a time limit may be noticed.
constexpr int kTickMilliseconds = 100;
// The time limits are checked at most this often when the loop is busy.
constexpr std::chrono::milliseconds kExpiryInterval{10};
// A call goes to at most this many workers that turn out to have gone.
constexpr int kMostTries = 3;

}  // namespace

CallDispatcher::CallDispatcher(PoolLimits limits, std::function<void()> lost,
                               std::function<bool(uint64_t)> spawnerGone)
    : limits_(limits), lost_(std::move(lost)), spawnerGone_(std::move(spawnerGone)) {}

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
  return Status::Ok();
}

void CallDispatcher::AddWorker(UniqueFd channel, pid_t pid, uint64_t spawner) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return;  // the channel closes here and the worker exits
  bool wasEmpty = newCalls_.empty() && newWorkers_.empty();
  newWorkers_.push_back({std::move(channel), pid, spawner});
  if (wasEmpty) eventfd_write(wake_.get(), 1);
}

void CallDispatcher::Submit(std::string frame, std::string name, CallDone done) {
  Call call;
  call.frame = std::move(frame);
  call.name = std::move(name);
  call.done = std::move(done);
  call.until = Clock::now() + limits_.queueTimeout;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      // One wake-up for all that come while the loop has not looked yet.
      bool wasEmpty = newCalls_.empty() && newWorkers_.empty();
      newCalls_.push_back(std::move(call));
      if (wasEmpty) eventfd_write(wake_.get(), 1);
      return;
    }
  }
  Answer(&call, 503, "the server is stopping");
}

void CallDispatcher::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  eventfd_write(wake_.get(), 1);
}

void CallDispatcher::Run() {
  epoll_event events[64];
  for (;;) {
    int count = epoll_wait(epoll_.get(), events, 64, kTickMilliseconds);
    if (count < 0 && errno != EINTR) break;
    bool stop = false;
    for (int i = 0; i < count; ++i) {
      Worker* worker = static_cast<Worker*>(events[i].data.ptr);
      if (worker == nullptr) {
        eventfd_t ignored;
        eventfd_read(wake_.get(), &ignored);
        TakeInbox();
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
    if (stop) break;
  }
  Shutdown();
}

void CallDispatcher::TakeInbox() {
  std::vector<Call> calls;
  std::vector<NewWorker> arrived;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.swap(newCalls_);
    arrived.swap(newWorkers_);
  }
  for (auto& entry : arrived) {
    workers_.emplace_back();
    Worker* worker = &workers_.back();
    worker->self = std::prev(workers_.end());
    worker->channel = std::move(entry.channel);
    worker->pid = entry.pid;
    worker->spawner = entry.spawner;
    if (Watch(worker, EPOLL_CTL_ADD, false)) Offer(worker);
  }
  for (Call& call : calls) {
    if (idle_.empty()) {
      queue_.push_back(std::move(call));
      continue;
    }
    Worker* worker = idle_.back();
    idle_.pop_back();
    Assign(worker, std::move(call));
  }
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

// A worker with nothing to do takes the call that has waited longest, or waits.
void CallDispatcher::Offer(Worker* worker) {
  if (queue_.empty()) {
    idle_.push_back(worker);
    return;
  }
  Call call = std::move(queue_.front());
  queue_.pop_front();
  Assign(worker, std::move(call));
}

void CallDispatcher::Assign(Worker* worker, Call call) {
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
      Call call = TakeCall(worker);
      Drop(worker, false);
      CheckTheOthers(worker->spawner);
      if (++call.tries == kMostTries) return Answer(&call, 500, "the worker for this call has died");
      queue_.push_front(std::move(call));
      if (!idle_.empty()) {
        Worker* next = idle_.back();
        idle_.pop_back();
        Offer(next);
      }
      return;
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
    Call call = TakeCall(worker);
    Drop(worker, false);
    CheckTheOthers(worker->spawner);
    return Answer(&call, 500, "the worker for this call crashed");
  }
  UniqueFd body;
  if (answer.bodyInOutput) body = std::move(*worker->answer.fd());
  worker->answer.Reset();
  Call call = TakeCall(worker);
  Offer(worker);
  call.done(std::move(answer), std::move(body));
}

CallDispatcher::Call CallDispatcher::TakeCall(Worker* worker) {
  worker->busy = false;
  return std::move(worker->call);
}

void CallDispatcher::Expire(Clock::time_point now) {
  lastExpiry_ = now;
  while (!queue_.empty() && queue_.front().until <= now) {
    Call call = std::move(queue_.front());
    queue_.pop_front();
    Answer(&call, 503, "every worker is busy; try again later");
  }
  std::vector<Worker*> overran;
  for (Worker& worker : workers_) {
    if (worker.busy && worker.channel.valid() && worker.until <= now) overran.push_back(&worker);
  }
  for (Worker* worker : overran) {
    fprintf(stderr, "vexo-webapi: %s ran past the time limit; worker %d killed\n",
            worker->call.name.c_str(), static_cast<int>(worker->pid));
    Call call = TakeCall(worker);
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
  dropped_.push_back(worker);
  lost_();
}

void CallDispatcher::CheckTheOthers(uint64_t spawner) {
  std::vector<Worker*> made;
  for (Worker* worker : idle_) {
    if (worker->spawner == spawner) made.push_back(worker);
  }
  if (made.empty() || !spawnerGone_(spawner)) return;
  for (Worker* worker : made) Drop(worker, false);
}

void CallDispatcher::Answer(Call* call, int status, const std::string& message) {
  call->done(HostErrorAnswer(status, message), UniqueFd());
}

void CallDispatcher::Shutdown() {
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    stopped_ = true;
    calls.swap(newCalls_);
    newWorkers_.clear();
  }
  for (Call& call : calls) Answer(&call, 503, "the server is stopping");
  for (Call& call : queue_) Answer(&call, 503, "the server is stopping");
  queue_.clear();
  for (Worker& worker : workers_) {
    if (worker.busy && worker.channel.valid()) Answer(&worker.call, 503, "the server is stopping");
  }
  idle_.clear();
  workers_.clear();
}
