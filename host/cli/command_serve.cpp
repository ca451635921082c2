// `vexo-webapi serve`: the HTTP server. The order of start-up matters: this
// process joins the state's view while it still has one thread, the state is
// made in a child process (drawing its pictures starts libvips's threads), and
// the modules are loaded and the worker spawner started before the HTTP
// threads start.
#include "base/number.h"
#include "call/module_loader.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "front/upload_files.h"
#include "http/http_server.h"
#include "state/sandbox.h"
#include "state/state.h"
#include "workers/worker_main.h"
#include "workers/worker_pool.h"
#include "workers/worker_spawner.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct ServeOptions {
  ServerSettings server;
  PoolLimits pool;
  int workers = 1;
  int threads = 1;  // HTTP threads, each with its own dispatcher in the pool
  std::string moduleDir;
};

constexpr long long kMaxWorkers = 256;
constexpr long long kMaxChecks = 256;

long long Cpus() {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  return cpus > 0 ? cpus : 1;
}

// Password checks at once by default: each is one thread's work and takes
// 64 MiB, so more than one a CPU would be no faster and only take more memory.
long long DefaultChecks() { return std::min(Cpus(), kMaxChecks); }

// Workers by default: a call spends some of its time waiting (its answer going
// back, the next request coming), so one worker a CPU leaves CPUs idle under
// load; two a CPU keep them busy.
long long DefaultWorkers() { return std::min(2 * Cpus(), kMaxWorkers); }

// HTTP threads by default: each serves any number of connections, and most of
// a call's work is the worker's, so a few are enough.
long long DefaultThreads() { return std::min<long long>(Cpus(), 4); }

Status ReadListen(const std::string& text, ServerSettings* server) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return Status::Error("--listen takes HOST:PORT");
  int port = 0;
  if (!ReadNumber(text.substr(colon + 1), 1, 65535, &port)) {
    return Status::Error("--listen takes HOST:PORT with a port from 1 to 65535");
  }
  server->host = text.substr(0, colon);
  server->port = port;
  return Status::Ok();
}

Status ReadOptions(const CommandLine& line, ServeOptions* options) {
  ServerSettings& server = options->server;
  Status status = ReadListen(line.Get("listen", "127.0.0.1:8080"), &server);
  if (!status.ok()) return status;
  long long workers = DefaultWorkers(), threads = DefaultThreads(), callTimeout = 30,
            queueTimeout = 5, bodyLimit = 32, idle = 30, life = 12,
            failures = server.lockout.failures, window = server.lockout.window.count(),
            lockout = server.lockout.lockout.count(), checks = DefaultChecks(),
            perAddress = server.connectionsPerAddress, idleTimeout = server.idleTimeout.count(),
            headTimeout = server.headTimeout.count();
  struct {
    const char* name;
    long long min, max;
    long long* value;
  } numbers[] = {
      {"workers", 1, kMaxWorkers, &workers},   {"threads", 1, 64, &threads},
      {"call-timeout", 1, 3600, &callTimeout}, {"queue-timeout", 1, 600, &queueTimeout},
      {"body-limit", 1, 4096, &bodyLimit},     {"session-idle", 1, 24 * 60, &idle},
      {"session-life", 1, 24 * 30, &life},     {"lockout-failures", 1, 1000, &failures},
      {"lockout-window", 1, 86400, &window},   {"lockout-time", 1, 86400, &lockout},
      {"sign-in-checks", 1, kMaxChecks, &checks},
      {"connections-per-address", 1, 100000, &perAddress},
      {"idle-timeout", 1, 3600, &idleTimeout}, {"head-timeout", 1, 3600, &headTimeout},
  };
  for (const auto& number : numbers) {
    status = line.GetNumber(number.name, number.min, number.max, number.value);
    if (!status.ok()) return status;
  }
  options->workers = static_cast<int>(workers);
  options->threads = static_cast<int>(threads);
  server.connectionsPerAddress = static_cast<int>(perAddress);
  server.idleTimeout = std::chrono::seconds(idleTimeout);
  server.headTimeout = std::chrono::seconds(headTimeout);
  options->pool.callTimeout = std::chrono::seconds(callTimeout);
  options->pool.queueTimeout = std::chrono::seconds(queueTimeout);
  server.bodyLimit = static_cast<size_t>(bodyLimit) << 20;
  server.sessionIdle = std::chrono::minutes(idle);
  server.sessionLife = std::chrono::hours(life);
  server.lockout.failures = static_cast<int>(failures);
  server.lockout.window = std::chrono::seconds(window);
  server.lockout.lockout = std::chrono::seconds(lockout);
  server.signInChecks = static_cast<int>(checks);
  options->moduleDir = line.Get("modules", DefaultModuleDir());
  return Status::Ok();
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

// Makes or refreshes the state in a child, in this process's view, so that
// whatever threads that starts never exist in this process.
Status PrepareState(const std::string& stateDir) {
  if (stateDir == "/" || SandboxReadOnly()) return Status::Ok();
  pid_t child = fork();
  if (child < 0) return Status::Error(std::string("cannot fork: ") + strerror(errno));
  if (child == 0) {
    Status status = InitState(stateDir);
    if (!status.ok()) fprintf(stderr, "vexo-webapi serve: %s\n", status.message().c_str());
    _exit(status.ok() ? 0 : 1);
  }
  int result = 0;
  while (waitpid(child, &result, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(result) || WEXITSTATUS(result) != 0) {
    return Status::Error("the state " + stateDir + " could not be prepared");
  }
  return Status::Ok();
}

// Everything up to the first thread: the view (which this process joins while
// it has one thread), the state, the modules and the spawner.
Status StartUp(const ServeOptions& options, ModuleSet* modules, WorkerSpawner* spawner) {
  const std::string& state = options.server.stateDir;
  Status status = EnterSandbox(state);
  if (status.ok()) status = PrepareState(state);
  if (status.ok()) status = modules->LoadDir(options.moduleDir);
  if (!status.ok()) return status;
  if (!MakeUploadDir()) {
    return Status::Error(std::string("cannot make ") + kUploadDir + ": " + strerror(errno));
  }
  return spawner->Start();
}

int Serve(const ServeOptions& options) {
  ModuleSet modules;
  WorkerSpawner spawner({"spawner", "--state", options.server.stateDir, "--modules",
                         options.moduleDir});
  Status status = StartUp(options, &modules, &spawner);
  // SIGTERM and SIGINT are taken by one thread with sigwait; every thread made
  // from here on inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A send to a client or a worker that has gone fails instead of ending the
  // server; the HTTP engines rely on it to send files with sendfile.
  signal(SIGPIPE, SIG_IGN);
  WorkerPool pool(&spawner, options.pool, options.threads);
  if (status.ok()) status = pool.Start(options.workers);
  HttpServer server(options.server, modules, &pool);
  if (status.ok()) status = server.Bind();
  if (!status.ok()) {
    fprintf(stderr, "vexo-webapi serve: %s\n", status.message().c_str());
    return kExitFailure;
  }
  std::atomic<bool> served{false};
  std::thread stopper([&] {
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    if (served) return;
    fprintf(stderr, "vexo-webapi serve: stopping after the calls under way\n");
    server.Stop();
  });
  fprintf(stderr, "vexo-webapi serve: listening on http://%s:%d/ with %d workers\n",
          options.server.host.c_str(), options.server.port, options.workers);
  // The calls under way may take as long as a call may.
  status = server.Serve(std::chrono::duration_cast<std::chrono::seconds>(options.pool.callTimeout) +
                        std::chrono::seconds(1));
  served = true;
  kill(getpid(), SIGTERM);  // ends the stopper when Serve returned on its own
  stopper.join();
  pool.Stop();
  spawner.Stop();
  LeaveSandbox();
  if (!status.ok()) {
    fprintf(stderr, "vexo-webapi serve: %s\n", status.message().c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

int CommandServe(const CommandArgs& args) {
  CommandLine line("serve", "--state DIR [--listen HOST:PORT] [--workers N] [options]",
                   "Serves the login page, the theme page and the module's API over HTTP/1.1.\n"
                   "Each call runs in one of N ready worker processes. SIGTERM or SIGINT\n"
                   "stops it once the calls under way are answered.");
  line.Value("listen", "HOST:PORT", "where to listen (default 127.0.0.1:8080)")
      .Value("workers", "N", "worker processes (default 2 a CPU)")
      .Value("threads", "N", "HTTP threads, each for any number of connections (default one a CPU, at most 4)")
      .Value("connections-per-address", "N",
             "connections from one client address at once; more are refused (default 256)")
      .Value("idle-timeout", "SECONDS", "a connection silent this long is closed (default 15)")
      .Value("head-timeout", "SECONDS",
             "a request's head must come whole this long after its first byte (default 10)")
      .Value("modules", "DIR", "load the modules of DIR instead of the built ones")
      .Value("call-timeout", "SECONDS", "a call running longer is killed: 504 (default 30)")
      .Value("queue-timeout", "SECONDS", "wait for an idle worker, then 503 (default 5)")
      .Value("body-limit", "MIB", "largest request body, else 413 (default 32)")
      .Value("session-idle", "MINUTES", "a session unused this long ends (default 30)")
      .Value("session-life", "HOURS", "a session ends this long after sign-in (default 12)")
      .Value("lockout-failures", "N",
             "failed sign-ins of a name from one address that lock it out there (default 5; an address 4x)")
      .Value("lockout-window", "SECONDS", "the window of failed sign-ins (default 300)")
      .Value("lockout-time", "SECONDS", "how long a lockout lasts: 429 (default 300)")
      .Value("sign-in-checks", "N", "passwords checked at once, 64 MiB each (default one a CPU)");
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  ServeOptions options;
  Status status = line.State(&options.server.stateDir);
  if (status.ok()) status = ReadOptions(line, &options);
  if (!status.ok()) return line.UsageError(status.message());
  options.server.stateDir = Absolute(options.server.stateDir);
  return Serve(options);
}
