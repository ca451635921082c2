// Dispatchers with socket pairs for workers, each run on a thread of its own as
// the HTTP threads run them, sharing one line: once a worker made by a spawner
// that has gone is seen dying, no call goes to the idle workers that the same
// spawner made, on that dispatcher or another, while the workers of another
// spawner go on taking calls.
#include "workers/call_dispatcher.h"

#include "workers/worker_protocol.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Never signalled: the calls here end long before any time limit.
constexpr pid_t kNoProcess = 999999;
constexpr uint64_t kGoneSpawner = 1;
constexpr uint64_t kLiveSpawner = 2;

// A dispatcher and the thread that runs it.
class RunningDispatcher {
 public:
  RunningDispatcher(CallLine* line, std::atomic<int>* lost)
      : dispatcher_(PoolLimits{}, line, [lost] { ++*lost; },
                    [](uint64_t spawner) { return spawner == kGoneSpawner; }) {
    EXPECT_TRUE(dispatcher_.Open().ok());
  }
  ~RunningDispatcher() {
    dispatcher_.Stop();
    if (thread_.joinable()) thread_.join();
  }

  // Runs the dispatcher on a thread of its own. The workers added before are
  // taken in at once, in the order they were added.
  void Start() {
    thread_ = std::thread([this] {
      while (dispatcher_.RunOnce(std::chrono::milliseconds(100))) {
      }
    });
  }

  // A worker made by `spawner`: the test holds the worker's end of its channel.
  UniqueFd AddWorker(uint64_t spawner) {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    dispatcher_.AddWorker(UniqueFd(ends[0]), kNoProcess, spawner);
    return UniqueFd(ends[1]);
  }
  CallDispatcher& dispatcher() { return dispatcher_; }

 private:
  CallDispatcher dispatcher_;
  std::thread thread_;
};

class CallDispatcherTest : public ::testing::Test {
 protected:
  // Submitted from the test's thread, so through the line.
  void Submit(const std::string& name) {
    CallRequest request;
    request.api = "VEXO.Test";
    request.method = name;
    first_.dispatcher().Submit(CallRequestFrame(request), name, [this](CallAnswer answer, UniqueFd) {
      std::lock_guard<std::mutex> lock(mutex_);
      statuses_.push_back(answer.status);
      answered_.notify_all();
    });
  }

  // The statuses of the first `count` answers, waiting at most 10 s for them.
  std::vector<int> Answers(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait_for(lock, std::chrono::seconds(10), [&] { return statuses_.size() >= count; });
    return statuses_;
  }

  void StartDispatchers() {
    first_.Start();
    second_.Start();
  }

  std::atomic<int> lost_{0};
  CallLine line_;
  RunningDispatcher first_{&line_, &lost_};
  RunningDispatcher second_{&line_, &lost_};

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<int> statuses_;
};

// True once `fd` reads the end of its stream, within 10 s, with no bytes first.
bool EndsUnused(int fd) {
  pollfd wait{fd, POLLIN, 0};
  if (poll(&wait, 1, 10000) != 1) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Answers with 200 the one request that comes on `fd` within 10 s.
bool Serve(int fd) {
  pollfd wait{fd, POLLIN, 0};
  if (poll(&wait, 1, 10000) != 1) return false;
  CallRequest request;
  if (ReceiveCallRequest(fd, &request) != ChannelResult::kOk) return false;
  CallAnswer answer;
  answer.success = true;
  answer.body = "{}";
  return SendCallAnswer(fd, answer, -1);
}

TEST_F(CallDispatcherTest, AWorkerDyingBusyTakesItsSpawnersIdleWorkersWithIt) {
  // Idle workers are handed calls from the last that came.
  UniqueFd other = first_.AddWorker(kLiveSpawner);
  UniqueFd sibling = first_.AddWorker(kGoneSpawner);
  UniqueFd busy = first_.AddWorker(kGoneSpawner);
  StartDispatchers();
  Submit("first");
  CallRequest request;
  ASSERT_EQ(ReceiveCallRequest(busy.get(), &request), ChannelResult::kOk);
  EXPECT_EQ(request.method, "first");
  busy.Reset();
  EXPECT_EQ(Answers(1), std::vector<int>({500}));

  EXPECT_TRUE(EndsUnused(sibling.get())) << "the idle worker of the gone spawner is dropped";
  Submit("second");
  ASSERT_TRUE(Serve(other.get())) << "the other spawner's worker takes the next call";
  EXPECT_EQ(Answers(2), std::vector<int>({500, 200}));
  EXPECT_EQ(lost_, 2);
}

TEST_F(CallDispatcherTest, AWorkerDyingIdleTakesItsSpawnersIdleWorkersWithIt) {
  UniqueFd other = first_.AddWorker(kLiveSpawner);
  UniqueFd sibling = first_.AddWorker(kGoneSpawner);
  UniqueFd dying = first_.AddWorker(kGoneSpawner);
  StartDispatchers();
  dying.Reset();
  EXPECT_TRUE(EndsUnused(sibling.get()));
  Submit("only");
  ASSERT_TRUE(Serve(other.get()));
  EXPECT_EQ(Answers(1), std::vector<int>({200}));
  EXPECT_EQ(lost_, 2);
}

TEST_F(CallDispatcherTest, ASpawnerSeenGoneByOneDispatcherIsGoneForTheOthers) {
  UniqueFd busy = first_.AddWorker(kGoneSpawner);
  first_.Start();
  Submit("first");
  CallRequest request;
  ASSERT_EQ(ReceiveCallRequest(busy.get(), &request), ChannelResult::kOk);
  busy.Reset();
  EXPECT_EQ(Answers(1), std::vector<int>({500}));

  // The second dispatcher has not seen a worker of the gone spawner die, and
  // would hand the next call to its last idle worker. It starts only now, so
  // that it takes in both workers together, in this order.
  UniqueFd other = second_.AddWorker(kLiveSpawner);
  UniqueFd sibling = second_.AddWorker(kGoneSpawner);
  second_.Start();
  Submit("second");
  ASSERT_TRUE(Serve(other.get())) << "the call goes past the gone spawner's worker";
  EXPECT_EQ(Answers(2), std::vector<int>({500, 200}));
  EXPECT_TRUE(EndsUnused(sibling.get()));
}

TEST_F(CallDispatcherTest, ACallWaitsInLineForTheFirstWorkerFreeOnAnyThread) {
  UniqueFd worker = second_.AddWorker(kLiveSpawner);
  StartDispatchers();
  Submit("one");
  Submit("two");
  ASSERT_TRUE(Serve(worker.get()));
  ASSERT_TRUE(Serve(worker.get())) << "the call in line goes to the worker once it is free";
  EXPECT_EQ(Answers(2), std::vector<int>({200, 200}));
}

}  // namespace
