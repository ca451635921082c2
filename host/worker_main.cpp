// A worker: receives a call, runs it with standard output going to a fresh
// memory file, and hands that file to the server with the answer, so that the
// body is never copied through the worker.
#include "worker_main.h"

#include "worker_protocol.h"

#include <signal.h>
#include <sys/mman.h>
#include <syslog.h>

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

}  // namespace

void ServeCalls(int channel, const ModuleSet& modules, const std::string& logIdent) {
  ResetSignals();
  // LOG_PERROR makes glibc copy every syslog line to standard error, so the
  // module's own log lines show up beside the server's access log.
  openlog(logIdent.c_str(), LOG_PERROR | LOG_PID, LOG_USER);
  for (;;) {
    CallRequest request;
    if (ReceiveCallRequest(channel, &request) != ChannelResult::kOk) return;
    UniqueFd output(memfd_create("vexo-call-output", MFD_CLOEXEC));
    CallAnswer answer = output.valid()
                            ? RunCall(modules, request, output.get())
                            : HostErrorAnswer(500, std::string("no output file: ") + strerror(errno));
    if (!SendCallAnswer(channel, answer, output.get())) return;
  }
}
