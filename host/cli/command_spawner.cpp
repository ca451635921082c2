// `vexo-webapi spawner`: the worker spawner of `serve` (see worker_spawner.h).
// The server starts it itself, with the control socket as descriptor
// kSpawnerControlFd; it is not run by hand.
#include "call/module_loader.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "shares/share_calls.h"
#include "state/sandbox.h"
#include "theme/snapshot_recorder.h"
#include "theme/theme_calls.h"
#include "workers/worker_main.h"
#include "workers/worker_spawner.h"

#include <fcntl.h>

#include <cstdio>

int CommandSpawner(const CommandArgs& args) {
  CommandLine line("spawner", "--state DIR [--modules DIR]",
                   "The worker spawner of serve, which serve starts itself with its control\n"
                   "socket as descriptor 3. It joins the view of the state, loads the modules\n"
                   "and forks a worker whenever serve asks for one.");
  line.Value("modules", "DIR", "load the modules of DIR instead of the built ones");
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  std::string state;
  Status status = line.State(&state);
  if (!status.ok()) return line.UsageError(status.message());
  if (fcntl(kSpawnerControlFd, F_GETFD) < 0) {
    return line.UsageError("serve starts the spawner, with its control socket as descriptor 3");
  }
  status = EnterSandbox(state);
  ModuleSet modules;
  if (status.ok()) status = modules.LoadDir(line.Get("modules", DefaultModuleDir()));
  if (!status.ok()) {
    std::fprintf(stderr, "vexo-webapi spawner: %s\n", status.message().c_str());
    return kExitFailure;
  }
  // The workers forked from here record the look after each set.
  RecordLookAfterSets(state);
  HostCallTable hostCalls;
  AddThemeCalls(state, &modules, &hostCalls);
  AddShareCalls(state, &hostCalls);
  RunSpawner(UniqueFd(kSpawnerControlFd),
             [&modules, &hostCalls](int channel) { ServeCalls(channel, modules, &hostCalls); });
}
