// The worker pool's dispatcher: the one thread that talks to the workers. It
// owns their channels in one epoll set, hands each call to an idle worker or
// keeps it in line until one is free, reads every answer as its bytes come, and
// keeps the time limits; it never waits for any one worker. Other threads only
// hand it calls and new workers, and are called back with the answers.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "unique_fd.h"
#include "workers/frames.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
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

// A call's answer, and the file that holds its body when it is in one
// (CallAnswer::bodyInOutput).
using CallDone = std::function<void(CallAnswer answer, UniqueFd body)>;

class CallDispatcher {
 public:
  // `lost` is called on the dispatcher's thread each time a worker is dropped;
  // it must bring another with AddWorker, sooner or later. `spawnerGone` tells,
  // when a worker has died unasked, whether the spawner that made it (its
  // number, as given to AddWorker) has gone, and so every other worker it made
  // is dying too: those waiting for calls are dropped then, so that no call
  // goes to them.
  CallDispatcher(PoolLimits limits, std::function<void()> lost,
                 std::function<bool(uint64_t spawner)> spawnerGone);
  ~CallDispatcher();
  CallDispatcher(const CallDispatcher&) = delete;
  CallDispatcher& operator=(const CallDispatcher&) = delete;

  // Makes the epoll set; before anything else.
  Status Open();

  // From any thread. A worker ready for calls: the server's end of its channel,
  // its pid and the number of the spawner that made it.
  void AddWorker(UniqueFd channel, pid_t pid, uint64_t spawner);
  // From any thread: runs the call whose request is `frame` (CallRequestFrame),
  // named `name` in the log, and calls `done` once with its answer, on the
  // dispatcher's thread; `done` must not wait. A worker that dies during the
  // call gives 500, one that overruns is killed (504), a call that finds no
  // idle worker within the queue limit gets 503, and so does any call after
  // Stop (on the caller's thread then).
  void Submit(std::string frame, std::string name, CallDone done);
  // From any thread: ends Run. The calls not yet answered get 503.
  void Stop();

  // The dispatcher's loop, until Stop; every worker's channel is closed when it
  // returns.
  void Run();

 private:
  struct Call {
    std::string frame;
    std::string name;
    CallDone done;
    int tries = 0;  // workers that went before they could take it
    std::chrono::steady_clock::time_point until;  // in line: the queue limit
  };
  struct Worker {
    UniqueFd channel;
    pid_t pid = -1;
    uint64_t spawner = 0;
    bool busy = false;
    Call call;                   // the call under way when busy
    size_t sent = 0;             // of its frame
    bool waitingToSend = false;  // the channel is full: watched for room
    std::chrono::steady_clock::time_point until;  // the call's time limit
    FrameReceiver answer;
    std::list<Worker>::iterator self;
  };
  using Clock = std::chrono::steady_clock;

  void TakeInbox();
  bool Watch(Worker* worker, int op, bool forRoom);
  void Offer(Worker* worker);
  void Assign(Worker* worker, Call call);
  void SendRequest(Worker* worker);
  void ReadAnswer(Worker* worker);
  // The call under way, taken from the worker, which is no longer busy.
  Call TakeCall(Worker* worker);
  void Expire(Clock::time_point now);
  // Drops the worker (killing it first when `kill`); a call still under way on
  // it gets 500. The worker is freed after the events at hand, which may still
  // name it.
  void Drop(Worker* worker, bool kill);
  // After a worker made by `spawner` died unasked: drops the idle ones that it
  // made too when it has gone.
  void CheckTheOthers(uint64_t spawner);
  void Answer(Call* call, int status, const std::string& message);
  void Shutdown();

  PoolLimits limits_;
  std::function<void()> lost_;
  std::function<bool(uint64_t)> spawnerGone_;
  UniqueFd epoll_;
  UniqueFd wake_;

  // Handed over by other threads.
  std::mutex mutex_;
  std::vector<Call> newCalls_;
  struct NewWorker {
    UniqueFd channel;
    pid_t pid;
    uint64_t spawner;
  };
  std::vector<NewWorker> newWorkers_;
  bool stopping_ = false;
  bool stopped_ = false;

  // The dispatcher's own.
  std::list<Worker> workers_;
  std::vector<Worker*> idle_;
  std::deque<Call> queue_;
  std::vector<Worker*> dropped_;
  Clock::time_point lastExpiry_;
};
