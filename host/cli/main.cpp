// vexo-webapi: runs the theme module off the appliance. Picks the subcommand
// from the table below and hands it the rest of the command line.
#include "cli/command_line.h"
#include "cli/commands.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

namespace {

struct Subcommand {
  const char* name;
  const char* summary;
  int (*run)(const CommandArgs& args);
};

const Subcommand kSubcommands[] = {
    // name      summary                                                function
    {"init",    "make or refresh a state folder",                       CommandInit},
    {"call",    "run one API call and print its answer",                CommandCall},
    {"user",    "add or remove a user, or change a password",           CommandUser},
    {"share",   "add a shared folder and say who may read it",          CommandShare},
    {"serve",   "serve the pages and the API over HTTP",                CommandServe},
    {"cgi",     "answer one API request as a CGI program",              CommandCgi},
    {"theme",   "undo a change of the login page, or carry its look",   CommandTheme},
    {"spawner", "the worker spawner that serve starts itself",          CommandSpawner},
};

void PrintOverview(FILE* out) {
  std::fprintf(out, "usage: vexo-webapi SUBCOMMAND --state DIR [...]\n\nsubcommands:\n");
  for (const Subcommand& subcommand : kSubcommands) {
    std::fprintf(out, "  %-8s %s\n", subcommand.name, subcommand.summary);
  }
  std::fprintf(out, "\nSee: vexo-webapi SUBCOMMAND --help\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    PrintOverview(stdout);
    return kExitOk;
  }
  // The module logs through syslog. Every line is copied to standard error, for
  // every subcommand and the workers that `serve` forks: off the appliance
  // there is often no system log (no /dev/log) and that copy is all there is;
  // `cgi` has it in the web server's error log, `serve` beside its own lines.
  openlog("vexo-webapi", LOG_PERROR | LOG_PID, LOG_USER);
  for (const Subcommand& subcommand : kSubcommands) {
    if (std::strcmp(argv[1], subcommand.name) == 0) {
      return subcommand.run(CommandArgs(argv + 2, argv + argc));
    }
  }
  std::fprintf(stderr, "vexo-webapi: no subcommand \"%s\"\n\n", argv[1]);
  PrintOverview(stderr);
  return kExitUsage;
}
