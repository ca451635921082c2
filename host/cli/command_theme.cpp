// `vexo-webapi theme`: the snapshots of the login page's look (list, show,
// restore), and a look carried to another appliance as one archive (export,
// import). theme/theme_actions.h does the work; this file reads the command
// line and prints.
#include "base/number.h"
#include "call/module_loader.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "state/sandbox.h"
#include "state/state.h"
#include "theme/look_json.h"
#include "theme/theme_actions.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

namespace {

const char kUsage[] =
    "list [--json] | show N | restore N | export [N] > FILE | import FILE --state DIR [...]";
const char kDescription[] =
    "The snapshots of the login page's look, the last 20, one recorded after every\n"
    "set, restore and import, newest first:\n"
    "  list [--json]   the snapshots: id, time, user, title\n"
    "  show N          snapshot N as JSON\n"
    "  restore N       puts the look of snapshot N back, as a new snapshot\n"
    "  export [N]      writes the look of snapshot N, or the look installed now,\n"
    "                  as a tar archive to standard output\n"
    "  import FILE     checks the archive FILE whole, then applies its look\n"
    "Exits 0 on success, 1 on a failure or a refused archive, 2 on bad usage.";

// One row of the table that CommandTheme checks the command line against before it opens the
// state.
struct Action {
  const char* verb;
  size_t minWords;  // the verb included
  size_t maxWords;
  // Decides whether the modules are loaded before the action runs; for the other actions
  // ThemeContext keeps a null module pointer.
  bool changesLook;
};

// The bounds count the verb, so "export" and "export 5" both fit 1 to 2 words, while "restore"
// alone falls short of its 2.
const Action kActions[] = {
    {"list", 1, 1, false},    {"show", 2, 2, false},   {"restore", 2, 2, true},
    {"export", 1, 2, false},  {"import", 2, 2, true},
};

// The result points into the static table, so it stays valid for the whole run; an unknown verb
// gives null.
const Action* FindAction(const std::string& verb) {
  for (const Action& action : kActions) {
    if (verb == action.verb) return &action;
  }
  return nullptr;
}

// A result without "notes" prints nothing, since JsonCpp reads a missing member as null and
// iterates over no elements.
void PrintNotes(const Json::Value& result) {
  for (const Json::Value& note : result["notes"]) std::printf("note: %s\n", note.asCString());
}

void PrintList(const Json::Value& list, bool json) {
  if (json) {
    std::fputs(JsonText(list).c_str(), stdout);
    return;
  }
  std::printf("%-4s  %-20s  %-7s  %-12s  %s\n", "ID", "TIME", "CAUSE", "USER", "TITLE");
  for (const Json::Value& item : list) {
    // The widths are minimums: a user name longer than 12 characters is printed whole and pushes
    // the title to the right.
    std::printf("%-4d  %-20s  %-7s  %-12s  %s\n", item["id"].asInt(), item["time"].asCString(),
                item["cause"].asCString(), item["user"].asCString(), item["login_title"].asCString());
  }
}

// Runs the action on the state whose view is entered.
Status Run(const CommandLine& line, const ThemeContext& context) {
  const std::vector<std::string>& words = line.words();
  const std::string& verb = words[0];
  // Stays 0 when no id was given, which only "export" allows, as "show" and "restore" need two
  // words. Typed ids start at 1, so 0 cannot be mistaken for one.
  int id = 0;
  // The second word of "import" is a file name, so it is not read as a number.
  if (words.size() == 2 && verb != "import" && !ReadNumber(words[1], 1, INT_MAX, &id)) {
    return Status::Error("a snapshot is named by its id, a number from the list, not \"" +
                         words[1] + "\"");
  }
  Json::Value result;
  Status status = Status::Ok();
  if (verb == "list") {
    status = ListSnapshots(context.stateDir, &result);
    if (status.ok()) PrintList(result, line.Has("json"));
  } else if (verb == "show") {
    status = ShowSnapshot(context.stateDir, id, &result);
    if (status.ok()) std::fputs(JsonText(result).c_str(), stdout);
  } else if (verb == "restore") {
    status = RestoreSnapshot(context, id, &result);
    if (status.ok()) {
      std::printf("restored snapshot %d as snapshot %d\n", id, result["snapshot"].asInt());
      PrintNotes(result);
    }
  } else if (verb == "export") {
    // Checked before anything is written, so that the binary archive does not land on the user's
    // screen.
    if (isatty(STDOUT_FILENO)) {
      return Status::Error("standard output is a terminal: send the archive to a file (> look.tar)");
    }
    // ExportLook writes to the descriptor directly, past stdio's buffer. Text still held there
    // would otherwise come out after the archive's bytes. For the same reason a successful export
    // prints no message of its own on standard output.
    std::fflush(stdout);
    status = ExportLook(context, id, STDOUT_FILENO);
  } else {
    // Only "import" is left here, because FindAction lets no other verb through, and its minimum
    // of two words guarantees words[1].
    status = ImportLook(context, words[1], &result);
    if (status.ok()) {
      std::printf("imported %s as snapshot %d\n", words[1].c_str(), result["snapshot"].asInt());
      PrintNotes(result);
    }
  }
  return status;
}

}  // namespace

// Mistakes on the command line return through UsageError before the state is opened; whatever
// fails later is printed to standard error and returns kExitFailure.
int CommandTheme(const CommandArgs& args) {
  CommandLine line("theme", kUsage, kDescription);
  line.Flag("json", "list: print the snapshots as a JSON array")
      .Value("user", "NAME", "restore, import: who makes the change (default admin)")
      .Value("modules", "DIR", "load the modules of DIR instead of the built ones");
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  std::string state;
  Status status = line.State(&state);
  if (!status.ok()) return line.UsageError(status.message());
  const Action* action = line.words().empty() ? nullptr : FindAction(line.words()[0]);
  if (action == nullptr) return line.UsageError("say which: list, show, restore, export or import");
  // "list 3" has two words where one is the most, so it is refused here rather than having its
  // extra word ignored.
  if (line.words().size() < action->minWords || line.words().size() > action->maxWords) {
    return line.UsageError(std::string("see the usage of ") + action->verb);
  }
  ThemeContext context{state, nullptr, line.Get("user", "admin")};
  // Declared beside the context, which only holds a pointer to it, so that the modules outlive the
  // call of Run.
  ModuleSet modules;
  status = OpenState(state);
  if (status.ok() && action->changesLook) {
    status = modules.LoadDir(line.Get("modules", DefaultModuleDir()));
    context.modules = &modules;
  }
  // Skipped when opening the state or loading the modules failed. There is no early return from
  // OpenState on, so each of these paths still reaches LeaveSandbox.
  if (status.ok()) status = Run(line, context);
  // Unmounting now removes this process's overlay work folders.
  LeaveSandbox();
  if (status.ok()) return kExitOk;
  std::fprintf(stderr, "vexo-webapi theme %s: %s\n", action->verb, status.message().c_str());
  return kExitFailure;
}
