// The command line of one subcommand: its words, and its options in any order
// among them as `--name value`, `--name=value` or `--name` for a flag. Each
// subcommand declares its options; `--help` and `--state DIR` are always there.
#pragma once

#include "base/status.h"

#include <map>
#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// What ParseOrAnswer returns when the subcommand goes on to do its work.
constexpr int kGoOn = -1;

// The answer of a subcommand made of actions (`user add`, `share add`) to a
// command line without a known action `verb`: with --help alone (`help`) its
// `overview` on standard output and kExitOk; otherwise `missing` (when no
// action is given) or that `verb` is no action, then the overview, on standard
// error, and kExitUsage.
int AnswerWithoutAction(const std::string& command, const std::string& verb, bool help,
                        const std::string& missing, const char* overview);

class CommandLine {
 public:
  // `command` is the subcommand's name, `usage` its words and options after the
  // name, `description` a few lines on what it does.
  CommandLine(std::string command, std::string usage, std::string description);

  // Declares an option without a value.
  CommandLine& Flag(const std::string& name, const std::string& help);
  // Declares an option with a value; given twice, the last value counts unless
  // `repeatable`, when every value is kept in order.
  CommandLine& Value(const std::string& name, const std::string& valueName,
                     const std::string& help, bool repeatable = false);

  // Reads `args` (the words after the subcommand's name). "--" ends the options:
  // everything after it is a word. An error means bad usage.
  Status Parse(const std::vector<std::string>& args);
  // Parse, and the two answers it may lead to: a usage error (kExitUsage), or
  // the help on standard output when --help is given (kExitOk). kGoOn otherwise.
  int ParseOrAnswer(const std::vector<std::string>& args);

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The option's value (the last one given), or `fallback`.
  std::string Get(const std::string& name, const std::string& fallback = "") const;
  std::vector<std::string> GetAll(const std::string& name) const;
  // The option's value read by ReadNumber, from `min` to `max`, into `value`,
  // which stays as it is when the option is not given. An error that says
  // what the option takes otherwise (bad usage).
  Status GetNumber(const std::string& name, long long min, long long max, long long* value) const;
  const std::vector<std::string>& words() const { return words_; }

  // The --state value, refusing a missing or empty one with how to mend it.
  Status State(std::string* stateDir) const;

  // The text --help prints.
  std::string Help() const;
  // Prints "vexo-webapi COMMAND: message" and how to get help to standard error;
  // returns kExitUsage.
  int UsageError(const std::string& message) const;

 private:
  struct Option {
    std::string name;
    std::string valueName;  // empty for a flag
    std::string help;
    bool repeatable = false;
  };
  const Option* FindOption(const std::string& name) const;

  std::string command_;
  std::string usage_;
  std::string description_;
  std::vector<Option> options_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> words_;
};
