// The spawner process that forks the server's workers (see worker_spawner.h).
#include "worker_spawner.h"

#include "worker_protocol.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace {

void DieWithParent() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) _exit(0);
}

// Forks one worker and hands its channel to the server over `control`.
void SpawnOne(int control, const WorkerMain& workerMain) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    SendFd(control, -1, -errno);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(control);
    close(pair[0]);
    signal(SIGCHLD, SIG_DFL);
    DieWithParent();
    workerMain(pair[1]);
    _exit(0);
  }
  close(pair[1]);
  SendFd(control, pid > 0 ? pair[0] : -1, pid > 0 ? pid : -errno);
  close(pair[0]);
}

[[noreturn]] void RunSpawner(int control, const WorkerMain& workerMain) {
  signal(SIGCHLD, SIG_IGN);
  // A terminal's Ctrl-C or a service manager's SIGTERM reaches the whole process
  // group; the server drains its calls first and then closes our sockets, which
  // is how this process and the workers learn to end. The workers inherit this.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  DieWithParent();
  char command;
  for (;;) {
    ssize_t n = read(control, &command, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);
    SpawnOne(control, workerMain);
  }
}

}  // namespace

Status WorkerSpawner::Start(WorkerMain workerMain) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return Status::Error(std::string("cannot make the spawner's socket: ") + strerror(errno));
  }
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(pair[0]);
    close(pair[1]);
    return Status::Error(std::string("cannot fork the worker spawner: ") + strerror(error));
  }
  if (pid == 0) {
    close(pair[0]);
    RunSpawner(pair[1], workerMain);
  }
  close(pair[1]);
  control_.Reset(pair[0]);
  pid_ = pid;
  return Status::Ok();
}

Status WorkerSpawner::Spawn(UniqueFd* channel, pid_t* pid) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!control_.valid()) return Status::Error("the worker spawner has stopped");
  int value = 0;
  if (send(control_.get(), "s", 1, MSG_NOSIGNAL) != 1 || !ReceiveFd(control_.get(), channel, &value)) {
    return Status::Error("the worker spawner has gone");
  }
  if (value <= 0 || !channel->valid()) {
    return Status::Error(std::string("cannot start a worker: ") + strerror(-value));
  }
  *pid = value;
  return Status::Ok();
}

void WorkerSpawner::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  control_.Reset();
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
