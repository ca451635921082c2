// `vexo-webapi cgi`: answers one API request as a CGI/1.1 program, for any web
// server that runs CGI programs (README.md shows lighttpd); cgi/cgi_front.h
// says how.
#include "call/module_loader.h"
#include "cgi/cgi_front.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "theme/snapshot_recorder.h"

#include <cstdio>

// Fills a CgiSettings from the command line and leaves the whole request to AnswerCgiRequest. Bad
// usage is answered first, with kExitUsage, so no request is begun on settings that did not parse.
// A Status that comes back failed goes to standard error and becomes kExitFailure.
int CommandCgi(const CommandArgs& args) {
  CommandLine line("cgi", "--state DIR [--modules DIR] [--body-limit MIB]",
                   "Answers one API request as a CGI/1.1 program (REQUEST_METHOD, QUERY_STRING,\n"
                   "CONTENT_TYPE, CONTENT_LENGTH, the body on standard input; the caller from\n"
                   "REMOTE_USER). README.md shows how to run it behind lighttpd.");
  line.Value("modules", "DIR", "load the modules of DIR instead of the built ones")
      .Value("body-limit", "MIB", "largest request body, else 413 (default 32)");
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  CgiSettings settings;
  Status status = line.State(&settings.stateDir);
  if (!status.ok()) return line.UsageError(status.message());
  long long limit = 32;
  status = line.GetNumber("body-limit", 1, 4096, &limit);
  if (!status.ok()) return line.UsageError(status.message());
  settings.moduleDir = line.Get("modules", DefaultModuleDir());
  // The option counts MiB and the setting bytes: the default 32 becomes 33554432. The cast comes
  // before the shift, so the shift is done in size_t.
  settings.bodyLimit = static_cast<size_t>(limit) << 20;
  RecordLookAfterSets(settings.stateDir);
  status = AnswerCgiRequest(settings);
  if (status.ok()) return kExitOk;
  std::fprintf(stderr, "vexo-webapi cgi: %s\n", status.message().c_str());
  return kExitFailure;
}
