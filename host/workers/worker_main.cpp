// A worker: receives a call and runs it with standard output going to a memory
// file. A file that the module sends as its answer (an image) goes to the server
// as it is, opened, so that its bytes are never copied on their way. An answer
// that the module wrote into the memory file hands that file to the server with
// the answer, and the next call gets a fresh one. Any other answer travels inline
// and the file serves the next call: most calls then cost no file at all, and,
// since standard output stays on it between calls, no system call to point
// standard output at it either.
#include "workers/worker_main.h"

#include "call/call_runner.h"
#include "call/host_error.h"
#include "workers/worker_protocol.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void ResetSignals() {
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  // SIGINT and SIGTERM stay ignored, as in the spawner: the server ends a
  // worker by closing its channel once the call under way is answered.
  signal(SIGPIPE, SIG_IGN);
}

// Makes standard output an empty file at offset 0: the one that it is already
// (`*ready`) when it is empty, as it is after most calls, or can be emptied, else
// a new one. False when there is none.
bool ReadyOutput(bool* ready) {
  struct stat info;
  if (*ready && fstat(STDOUT_FILENO, &info) == 0 && info.st_size == 0) return true;
  if (*ready && ftruncate(STDOUT_FILENO, 0) == 0 && lseek(STDOUT_FILENO, 0, SEEK_SET) == 0) return true;
  UniqueFd made(memfd_create("vexo-call-output", MFD_CLOEXEC));
  *ready = made.valid() && dup2(made.get(), STDOUT_FILENO) == STDOUT_FILENO;
  return *ready;
}

CallAnswer Run(const ModuleSet& modules, const HostCallTable* hostCalls,
               const CallRequest& request, int outputFd, UniqueFd* download) {
  if (!request.hostCall) return RunCall(modules, request, outputFd, download);
  static const HostCallTable kNone;
  return RunHostCall(hostCalls != nullptr ? *hostCalls : kNone, request, outputFd, download);
}

}  // namespace

void ServeCalls(int channel, const ModuleSet& modules, const HostCallTable* hostCalls) {
  ResetSignals();
  bool outputReady = false;  // standard output is an output file of this worker's
  for (;;) {
    CallRequest request;
    if (ReceiveCallRequest(channel, &request) != ChannelResult::kOk) return;
    UniqueFd download;
    CallAnswer answer = ReadyOutput(&outputReady)
                            ? Run(modules, hostCalls, request, STDOUT_FILENO, &download)
                            : HostErrorAnswer(500, std::string("no output file: ") + strerror(errno));
    int body = download.valid() ? download.get() : answer.bodyInOutput ? STDOUT_FILENO : -1;
    if (!SendCallAnswer(channel, answer, body)) return;
    // The server reads the body from the output file after this: it is the server's now.
    if (body == STDOUT_FILENO) outputReady = false;
  }
}
