// `vexo-webapi share add`: a shared folder of the state and who may read it.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "state/share_store.h"
#include "state/state.h"
#include "state/user_store.h"

#include <cstdio>

namespace {

// Makes a shared folder known to the state and records who may read it. CommandShare uses Parse
// instead of ParseOrAnswer because --help has two answers: kOverview without an action, the full
// help after `add`. The state is opened only once the usage checks have passed, and AddShare then
// stores the share.
const char kOverview[] =
    "usage: vexo-webapi share add NAME [--allow USER ...] --state DIR\n\n"
    "See: vexo-webapi share add --help\n";

// --allow may be given once a reader, or once with readers separated by ",".
std::vector<std::string> Readers(const CommandLine& line) {
  std::vector<std::string> readers;
  for (const std::string& value : line.GetAll("allow")) {
    size_t start = 0;
    // Each turn takes the text up to a comma and moves past it: for "ann,bob" it adds "ann" and
    // sets start to 4. The last name, or a value without a comma, is added after the loop.
    for (size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1) {
      readers.push_back(value.substr(start, comma - start));
    }
    readers.push_back(value.substr(start));
  }
  return readers;
}

// Only prints notes and changes no result, so a share may name readers before their users are
// added.
void NoteUnknownReaders(const std::string& state, const std::vector<std::string>& readers) {
  UserStore users(state);
  for (const std::string& reader : readers) {
    if (!users.Find(reader, nullptr)) {
      std::fprintf(stderr, "note: there is no user \"%s\" yet; add it with `vexo-webapi user add %s`\n",
                   reader.c_str(), reader.c_str());
    }
  }
}

CommandLine AddLine() {
  CommandLine line("share add", "NAME [--allow USER ...] --state DIR",
                   "Makes the shared folder NAME (its files go in STATE/shares/NAME) and lists it\n"
                   "in the shares file, replacing an earlier share of that name. Without --allow\n"
                   "every user may read it.");
  line.Value("allow", "USER", "a user who may read the share; repeat it, or separate names with \",\"", true);
  return line;
}

}  // namespace

int CommandShare(const CommandArgs& args) {
  CommandLine line = AddLine();
  Status status = line.Parse(args);
  if (!status.ok()) return line.UsageError(status.message());
  const std::string verb = line.words().empty() ? "" : line.words()[0];
  if (verb != "add") {
    return AnswerWithoutAction("share", verb, line.Has("help"), "say what: add", kOverview);
  }
  // Answered before the name and --state are checked, so `share add --help` works alone.
  if (line.Has("help")) {
    std::fputs(line.Help().c_str(), stdout);
    return kExitOk;
  }
  // The first word is "add", so two words mean one name; `share add pics ann` is refused, not read
  // as a share with a reader.
  if (line.words().size() != 2) return line.UsageError("give exactly one share NAME (each reader with its own --allow)");
  std::string state;
  status = line.State(&state);
  if (!status.ok()) return line.UsageError(status.message());

  const std::string& name = line.words()[1];
  std::vector<std::string> readers = Readers(line);
  status = OpenState(state);
  if (status.ok()) status = AddShare(state, name, readers);
  if (!status.ok()) {
    std::fprintf(stderr, "vexo-webapi share add: %s\n", status.message().c_str());
    return kExitFailure;
  }
  NoteUnknownReaders(state, readers);
  std::printf("share %s: put its files in %s\n", name.c_str(), ShareFolderOf(state, name).c_str());
  return kExitOk;
}
