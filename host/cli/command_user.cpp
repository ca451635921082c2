// `vexo-webapi user add|del|passwd`: the users of a state. Passwords come from
// the terminal without echo, or from standard input with --password-stdin for
// scripts; they are never taken from the command line, where other users of the
// machine could read them.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "state/state.h"
#include "state/user_store.h"

#include <sodium.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

const char kOverview[] =
    "usage: vexo-webapi user add|del|passwd NAME --state DIR [...]\n\n"
    "  add NAME [--admin] [--password-stdin]   add a user\n"
    "  del NAME                                remove a user\n"
    "  passwd NAME [--password-stdin]          change a user's password\n\n"
    "See: vexo-webapi user add --help\n";

// The terminal's settings while echo is off, put back if a signal ends the
// program in the middle of a prompt.
struct termios gSavedTerminal;

void RestoreTerminal(int signalNumber) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// One line of standard input without its line break.
std::string ReadLine() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Status AskWithoutEcho(const std::string& prompt, std::string* answer) {
  if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) return Status::Error("cannot read the terminal's settings");
  struct termios quiet = gSavedTerminal;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  ::signal(SIGINT, RestoreTerminal);
  ::signal(SIGTERM, RestoreTerminal);
  // Echo goes off before the prompt shows, so nothing typed after it is echoed
  // or thrown away.
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  std::fputs(prompt.c_str(), stderr);
  *answer = ReadLine();
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  std::fputs("\n", stderr);
  return Status::Ok();
}

void Wipe(std::string* secret) {
  if (!secret->empty()) sodium_memzero(&(*secret)[0], secret->size());
  secret->clear();
}

Status ReadNewPassword(const CommandLine& line, const std::string& name, std::string* password) {
  if (line.Has("password-stdin")) {
    *password = ReadLine();
    return Status::Ok();
  }
  if (!::isatty(STDIN_FILENO)) {
    return Status::Error("standard input is not a terminal, so the password cannot be asked for: "
                         "give it on standard input with --password-stdin");
  }
  std::string again;
  Status status = AskWithoutEcho("password for " + name + ": ", password);
  if (status.ok()) status = AskWithoutEcho("the same password again: ", &again);
  if (status.ok() && *password != again) status = Status::Error("the two passwords differ: run the command again");
  Wipe(&again);
  return status;
}

CommandLine LineFor(const std::string& verb) {
  if (verb == "add") {
    return CommandLine("user add", "NAME [--admin] [--password-stdin] --state DIR",
                       "Adds the user NAME to the state. Its password is asked for twice on the\n"
                       "terminal, or read as one line of standard input with --password-stdin.")
        .Flag("admin", "the user may change the login page and upload login images")
        .Flag("password-stdin", "read the password from standard input (one line)");
  }
  if (verb == "passwd") {
    return CommandLine("user passwd", "NAME [--password-stdin] --state DIR",
                       "Gives the user NAME a new password, asked for twice on the terminal, or\n"
                       "read as one line of standard input with --password-stdin.")
        .Flag("password-stdin", "read the password from standard input (one line)");
  }
  return CommandLine("user del", "NAME --state DIR", "Removes the user NAME from the state.");
}

Status Apply(const std::string& verb, const CommandLine& line, const std::string& state, const std::string& name) {
  // A name that cannot be added is refused before the password is asked for.
  Status status = verb == "add" ? UserStore::CheckName(name) : Status::Ok();
  if (status.ok()) status = OpenState(state);
  if (!status.ok()) return status;
  UserStore store(state);
  if (verb == "del") return store.Delete(name);
  std::string password;
  status = ReadNewPassword(line, name, &password);
  if (status.ok()) {
    status = verb == "add" ? store.Add(name, password, line.Has("admin")) : store.SetPassword(name, password);
  }
  Wipe(&password);
  return status;
}

// The action word, wherever it stands among the options (--state is the only
// one of them with a value); empty when there is none.
std::string FindVerb(const CommandArgs& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--state") {
      ++i;
    } else if (args[i].compare(0, 2, "--") != 0) {
      return args[i];
    }
  }
  return "";
}

bool AsksForHelp(const CommandArgs& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") return true;
  }
  return false;
}

}  // namespace

int CommandUser(const CommandArgs& args) {
  const std::string verb = FindVerb(args);
  if (verb != "add" && verb != "del" && verb != "passwd") {
    return AnswerWithoutAction("user", verb, AsksForHelp(args), "say which: add, del or passwd",
                               kOverview);
  }
  CommandLine line = LineFor(verb);
  int done = line.ParseOrAnswer(args);
  if (done != kGoOn) return done;
  if (line.words().size() != 2) return line.UsageError("give exactly one user NAME");
  std::string state;
  Status status = line.State(&state);
  if (!status.ok()) return line.UsageError(status.message());

  const std::string& name = line.words()[1];
  status = Apply(verb, line, state, name);
  if (!status.ok()) {
    std::fprintf(stderr, "vexo-webapi user %s: %s\n", verb.c_str(), status.message().c_str());
    return kExitFailure;
  }
  return kExitOk;
}
