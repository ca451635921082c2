// A worker: receives a call and runs it with standard output going to a memory
// file. A file that the module sends as its answer (an image) goes to the server
// as it is, opened, so that its bytes are never copied on their way. An answer
// that the module wrote into the memory file hands that file to the server with
// the answer, and the next call gets a fresh one. Any other answer travels inline
// and the file, emptied, serves the next call: most calls then cost no file at all.
#include "workers/worker_main.h"

#include "call/call_runner.h"
#include "call/host_error.h"
#include "workers/worker_protocol.h"

#include <signal.h>
#include <sys/mman.h>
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

// Makes `output` an empty file at offset 0: the one kept from the last call when
// it can be emptied, else a new one. False when there is none.
bool ReadyOutput(UniqueFd* output) {
  if (output->valid() &&
      (ftruncate(output->get(), 0) != 0 || lseek(output->get(), 0, SEEK_SET) != 0)) {
    output->Reset();
  }
  if (!output->valid()) output->Reset(memfd_create("vexo-call-output", MFD_CLOEXEC));
  return output->valid();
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
  UniqueFd output;
  for (;;) {
    CallRequest request;
    if (ReceiveCallRequest(channel, &request) != ChannelResult::kOk) return;
    UniqueFd download;
    CallAnswer answer = ReadyOutput(&output)
                            ? Run(modules, hostCalls, request, output.get(), &download)
                            : HostErrorAnswer(500, std::string("no output file: ") + strerror(errno));
    int body = download.valid() ? download.get() : answer.bodyInOutput ? output.get() : -1;
    if (!SendCallAnswer(channel, answer, body)) return;
    // The server reads the body from the output file after this: it is the server's now.
    if (body == output.get()) output.Reset();
  }
}
