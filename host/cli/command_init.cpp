// `vexo-webapi init`: makes or refreshes a state folder and says what it made.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "state/sandbox.h"
#include "state/state.h"

#include <cstdio>

int CommandInit(const CommandArgs& args) {
  CommandLine line("init", "--state DIR",
                   "Makes the state folder DIR, or refreshes it: its folders, the web pages, the\n"
                   "default login backgrounds and a demo shared folder with sample images.\n"
                   "Running it again keeps everything that is there.");
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  if (!line.words().empty()) return line.UsageError("init takes no words: " + line.words()[0]);
  std::string state;
  Status status = line.State(&state);
  if (!status.ok()) return line.UsageError(status.message());
  if (state == "/") {
    std::printf("the state / is the appliance itself: nothing to make\n");
    return kExitOk;
  }

  std::vector<std::string> made;
  status = OpenState(state, &made);
  for (const std::string& item : made) std::printf("made %s\n", item.c_str());
  if (!status.ok()) {
    std::fprintf(stderr, "vexo-webapi init: %s\n", status.message().c_str());
    return kExitFailure;
  }
  // Unmounting now removes this process's overlay work folders, so that
  // nothing of the view is left behind; a failure changes nothing of the state.
  LeaveSandbox();
  std::printf("the state %s is ready\n", state.c_str());
  return kExitOk;
}
