// A worker pool's dispatcher: what talks to the workers of one HTTP thread. It
// owns their channels in one epoll set, which that thread's loop watches beside
// its connections, hands each call to an idle worker or to the pool's shared
// line (call_line.h) when it has none, reads every answer as its bytes come, and
// keeps the time limits; it never waits for any one worker. A call made on the
// dispatcher's own thread that finds a worker of its own idle is answered on
// that thread too, without waking any other.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "unique_fd.h"
#include "workers/call_line.h"
#include "workers/frames.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct PoolLimits {
  std::chrono::milliseconds callTimeout{30000};   // then the worker is killed: 504
  std::chrono::milliseconds queueTimeout{5000};   // no idle worker this long: 503
};

class CallDispatcher {
 public:
  // `lost` is called on the dispatcher's thread each time a worker is dropped;
  // it must bring another with AddWorker, sooner or later. `spawnerGone` tells,
  // when a worker has died unasked, whether the spawner that made it (its
  // number, as given to AddWorker) has gone, and so every other worker it made
  // is dying too: those waiting for calls are dropped then, here and, through
  // `line`, by the pool's other dispatchers, so that no call goes to them.
  CallDispatcher(PoolLimits limits, CallLine* line, std::function<void()> lost,
                 std::function<bool(uint64_t spawner)> spawnerGone);
  ~CallDispatcher();
  CallDispatcher(const CallDispatcher&) = delete;
  CallDispatcher& operator=(const CallDispatcher&) = delete;

  // Makes the epoll set and joins the line; before anything else.
  Status Open();
  // Readable when RunOnce has work: an answer, a channel that went, a new
  // worker, a call from the line, Stop.
  int fd() const { return epoll_.get(); }

  // From any thread. A worker ready for calls: the server's end of its channel,
  // its pid and the number of the spawner that made it.
  void AddWorker(UniqueFd channel, pid_t pid, uint64_t spawner);
  // From any thread: runs the call whose request is `frame` (CallRequestFrame),
  // named `name` in the log, and calls `done` once with its answer, on the
  // thread of the dispatcher whose worker ran it; `done` must not wait. On the
  // thread that runs this dispatcher an idle worker of its own takes the call
  // at once; from elsewhere, or with none idle, the call waits in the line. A
  // worker that dies during the call gives 500, one that overruns is killed
  // (504), a call that finds no idle worker within the queue limit gets 503,
  // and so does any call after Stop (on the caller's thread then).
  void Submit(std::string frame, std::string name, CallDone done);
  // From any thread: the next RunOnce answers 503 to the calls its workers run,
  // closes their channels and ends.
  void Stop();
  // Whether this dispatcher is the one run on the calling thread.
  bool RunsHere() const { return tRunning == this; }

  // Does what has come, waiting up to `timeout` for it; run on one thread
  // only, which becomes the dispatcher's own. False once it has stopped.
  bool RunOnce(std::chrono::milliseconds timeout);

 private:
  struct Worker {
    UniqueFd channel;
    pid_t pid = -1;
    uint64_t spawner = 0;
    bool busy = false;
    PendingCall call;            // the call under way when busy
    size_t sent = 0;             // of its frame
    bool waitingToSend = false;  // the channel is full: watched for room
    std::chrono::steady_clock::time_point until;  // the call's time limit
    FrameReceiver answer;
    std::list<Worker>::iterator self;
  };
  using Clock = std::chrono::steady_clock;

  void TakeInbox();
  bool Watch(Worker* worker, int op, bool forRoom);
  // Hands `call` to an idle worker, or puts it in the line.
  void Dispatch(PendingCall call, bool first);
  // A worker with nothing to do takes the call that has waited longest, or waits.
  void Offer(Worker* worker);
  // Idle workers take calls from the line while there are both.
  void DrawFromLine();
  void CountIdle() { member_.idle.store(static_cast<int>(idle_.size())); }
  void Assign(Worker* worker, PendingCall call);
  void SendRequest(Worker* worker);
  void ReadAnswer(Worker* worker);
  // The call under way, taken from the worker, which is no longer busy.
  PendingCall TakeCall(Worker* worker);
  void Expire(Clock::time_point now);
  // Drops the worker (killing it first when `kill`); a call still under way on
  // it gets 500. The worker is freed after the events at hand, which may still
  // name it.
  void Drop(Worker* worker, bool kill);
  // After a worker made by `spawner` died unasked: drops the idle ones that it
  // made too when it has gone, and tells the line.
  void CheckTheOthers(uint64_t spawner);
  void Answer(PendingCall* call, int status, const std::string& message);
  void Shutdown();

  static thread_local const CallDispatcher* tRunning;

  PoolLimits limits_;
  CallLine* line_;
  CallLine::Member member_;
  std::function<void()> lost_;
  std::function<bool(uint64_t)> spawnerGone_;
  UniqueFd epoll_;
  UniqueFd wake_;
  std::atomic<bool> stopped_{false};

  // Handed over by other threads.
  std::mutex mutex_;
  struct NewWorker {
    UniqueFd channel;
    pid_t pid;
    uint64_t spawner;
  };
  std::vector<NewWorker> newWorkers_;
  bool stopping_ = false;

  // The dispatcher's own.
  std::list<Worker> workers_;
  std::vector<Worker*> idle_;
  std::vector<Worker*> dropped_;
  Clock::time_point lastExpiry_;
};
