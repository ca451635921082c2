// The spawner process that forks the server's workers (see worker_spawner.h).
#include "workers/worker_spawner.h"

#include "workers/worker_protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

constexpr std::chrono::seconds kRestartPause{1};

// The two ends of a new stream socket pair; false, with errno set, when none
// can be made.
bool MakeSocketPair(UniqueFd* one, UniqueFd* other) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  one->Reset(ends[0]);
  other->Reset(ends[1]);
  return true;
}

// Forks one worker and hands its channel to the server over `control`.
void SpawnOne(UniqueFd* control, const WorkerMain& workerMain) {
  UniqueFd serverEnd, workerEnd;
  if (!MakeSocketPair(&serverEnd, &workerEnd)) {
    SendFd(control->get(), -1, -errno);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    control->Reset();
    serverEnd.Reset();
    signal(SIGCHLD, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(0);
    workerMain(workerEnd.get());
    _exit(0);
  }
  workerEnd.Reset();
  SendFd(control->get(), pid > 0 ? serverEnd.get() : -1, pid > 0 ? pid : -errno);
}

}  // namespace

[[noreturn]] void RunSpawner(UniqueFd control, const WorkerMain& workerMain) {
  signal(SIGCHLD, SIG_IGN);
  // A terminal's Ctrl-C or a service manager's SIGTERM reaches the whole process
  // group; the server drains its calls first and then closes our sockets, which
  // is how this process and the workers learn to end. The workers inherit this.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  char command;
  for (;;) {
    ssize_t n = read(control.get(), &command, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);
    SpawnOne(&control, workerMain);
  }
}

Status WorkerSpawner::Launch() {
  UniqueFd serverEnd, spawnerEnd;
  if (!MakeSocketPair(&serverEnd, &spawnerEnd)) {
    return Status::Error(std::string("cannot make the spawner's socket: ") + strerror(errno));
  }
  UniqueFd watch(fcntl(serverEnd.get(), F_DUPFD_CLOEXEC, 0));
  if (!watch.valid()) {
    return Status::Error(std::string("cannot watch the spawner's socket: ") + strerror(errno));
  }
  std::vector<std::string> words = {"vexo-webapi"};
  words.insert(words.end(), arguments_.begin(), arguments_.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, spawnerEnd.get(), kSpawnerControlFd);
  // The server blocks its stop signals in every thread; the spawner starts
  // with none blocked and sets its own dispositions.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int error = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return Status::Error(std::string("cannot start the worker spawner: ") + strerror(error));
  }
  control_ = std::move(serverEnd);
  pid_ = pid;
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    ++number_;
    watch_ = std::move(watch);
  }
  started_ = std::chrono::steady_clock::now();
  madeWorker_ = false;
  return Status::Ok();
}

WorkerSpawner::Asked WorkerSpawner::Ask(UniqueFd* channel, pid_t* pid, uint64_t* spawner,
                                        Status* status) {
  int value = 0;
  if (!control_.valid() || send(control_.get(), "s", 1, MSG_NOSIGNAL) != 1 ||
      !ReceiveFd(control_.get(), channel, &value)) {
    *status = Status::Error("the worker spawner has gone");
    return Asked::kGone;
  }
  if (value <= 0 || !channel->valid()) {
    *status = Status::Error(std::string("cannot start a worker: ") + strerror(-value));
    return Asked::kRefused;
  }
  *pid = value;
  *spawner = number_;  // written by Launch only, under mutex_ too
  *status = Status::Ok();
  madeWorker_ = true;
  return Asked::kOk;
}

// Waits for a spawner that has gone, killing it first in case it only broke
// its socket, so that it leaves no zombie.
void WorkerSpawner::Reap() {
  control_.Reset();
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  fprintf(stderr, "vexo-webapi: the worker spawner %d has gone\n", static_cast<int>(pid_));
  pid_ = -1;
}

Status WorkerSpawner::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  return Launch();
}

Status WorkerSpawner::Spawn(UniqueFd* channel, pid_t* pid, uint64_t* spawner) {
  std::lock_guard<std::mutex> lock(mutex_);
  Status status = Status::Ok();
  if (Ask(channel, pid, spawner, &status) != Asked::kGone || stopped_) return status;
  Reap();
  // One that went before making a single worker (it cannot join the view or
  // load the modules, say) is not started again at once.
  if (!madeWorker_ && std::chrono::steady_clock::now() - started_ < kRestartPause) {
    return Status::Error("the worker spawner has gone; a new one starts in a moment");
  }
  status = Launch();
  if (!status.ok()) return status;
  fprintf(stderr, "vexo-webapi: started the worker spawner %d\n", static_cast<int>(pid_));
  Ask(channel, pid, spawner, &status);
  return status;
}

bool WorkerSpawner::HasGone(uint64_t spawner) const {
  std::lock_guard<std::mutex> lock(watchMutex_);
  // A later one is started only after the one before it has been reaped.
  if (spawner != number_) return true;
  // The spawner's end of the socket closes as it exits, before the kernel
  // signals its children (PR_SET_PDEATHSIG), so no worker of a dead spawner
  // can be seen dying while this still says it lives.
  pollfd end{watch_.get(), POLLRDHUP, 0};
  return watch_.valid() && poll(&end, 1, 0) == 1 &&
         (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void WorkerSpawner::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  // Shut, not only closed: the copy that HasGone watches would keep it open,
  // and the spawner ends when it reads the end of it.
  if (control_.valid()) shutdown(control_.get(), SHUT_RDWR);
  control_.Reset();
  if (pid_ > 0) {
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}
