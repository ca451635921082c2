// Parses a subcommand's options. Kept small on purpose: words, valued options
// and flags are all the host's subcommands need.
#include "cli/command_line.h"

#include "base/number.h"

#include <cstdio>

// Turns a subcommand's arguments into words and option values, and prints its help and usage
// errors. Options must be declared through Flag and Value before Parse runs, because Parse looks
// each name up in options_ and refuses one it does not find. Parse fills values_ and words_, which
// the getters then read without changing them. Problems travel as a Status until UsageError prints
// them and gives the exit status. AnswerWithoutAction needs no CommandLine, only the verb and the
// texts to print.
int AnswerWithoutAction(const std::string& command, const std::string& verb, bool help,
                        const std::string& missing, const char* overview) {
  if (help && verb.empty()) {
    std::fputs(overview, stdout);
    return kExitOk;
  }
  std::string what = verb.empty() ? missing : "no action \"" + verb + "\"";
  std::fprintf(stderr, "vexo-webapi %s: %s\n\n", command.c_str(), what.c_str());
  std::fputs(overview, stderr);
  return kExitUsage;
}

CommandLine::CommandLine(std::string command, std::string usage, std::string description)
    : command_(std::move(command)), usage_(std::move(usage)), description_(std::move(description)) {
  // Declared here, these two stand first in options_, and so first in the help, ahead of what the
  // subcommand adds.
  Value("state", "DIR", "the state folder (made and initialised when new); / for the appliance");
  Flag("help", "show this help");
}

CommandLine& CommandLine::Flag(const std::string& name, const std::string& help) {
  options_.push_back({name, "", help, false});
  return *this;
}

CommandLine& CommandLine::Value(const std::string& name, const std::string& valueName,
                                const std::string& help, bool repeatable) {
  options_.push_back({name, valueName, help, repeatable});
  return *this;
}

// The pointer leads into options_, so it holds only until another option is declared; Parse
// declares none while using it.
const CommandLine::Option* CommandLine::FindOption(const std::string& name) const {
  for (const Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

Status CommandLine::Parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // Copied unread, so after "--" even "--user" is a plain word.
      words_.insert(words_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (arg.compare(0, 2, "--") != 0 || arg.size() == 2) {
      words_.push_back(arg);
      continue;
    }
    size_t equals = arg.find('=');
    // Only the first "=" splits: "--file=pic=/a.png" gives the name "file" and the value
    // "pic=/a.png".
    std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const Option* option = FindOption(name);
    if (option == nullptr) return Status::Error("unknown option --" + name);
    // Indexing makes the entry, and the entry alone is what Has looks for.
    std::vector<std::string>& values = values_[name];
    if (option->valueName.empty()) {
      if (equals != std::string::npos) return Status::Error("--" + name + " takes no value");
      values.assign(1, "");
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Whatever comes next is the value, even if it looks like an option: "--user --help" sets
      // user to "--help" and asks for no help.
      value = args[++i];
    } else {
      return Status::Error("--" + name + " needs a value: --" + name + " " + option->valueName);
    }
    if (!option->repeatable) values.clear();
    values.push_back(value);
  }
  return Status::Ok();
}

int CommandLine::ParseOrAnswer(const std::vector<std::string>& args) {
  Status status = Parse(args);
  if (!status.ok()) return UsageError(status.message());
  // Parse errors come first, so --help beside an unknown option is still bad usage.
  if (!Has("help")) return kGoOn;
  std::fputs(Help().c_str(), stdout);
  return kExitOk;
}

std::string CommandLine::Get(const std::string& name, const std::string& fallback) const {
  auto found = values_.find(name);
  // The fallback stands in only for an option that was not given: "--name=" yields its empty
  // value.
  return found == values_.end() || found->second.empty() ? fallback : found->second.back();
}

std::vector<std::string> CommandLine::GetAll(const std::string& name) const {
  auto found = values_.find(name);
  return found == values_.end() ? std::vector<std::string>() : found->second;
}

Status CommandLine::GetNumber(const std::string& name, long long min, long long max,
                              long long* value) const {
  if (!Has(name) || ReadNumber(Get(name), min, max, value)) return Status::Ok();
  return Status::Error("--" + name + " takes a whole number from " + std::to_string(min) +
                       " to " + std::to_string(max));
}

Status CommandLine::State(std::string* stateDir) const {
  *stateDir = Get("state");
  // A missing --state and an empty "--state=" both read as "" here, so one test refuses both.
  if (stateDir->empty()) {
    return Status::Error("--state DIR is required: the folder that holds this host's files "
                         "(made when new), or / on the appliance itself");
  }
  return Status::Ok();
}

std::string CommandLine::Help() const {
  std::string text = "usage: vexo-webapi " + command_ + " " + usage_ + "\n\n" + description_ +
                     "\n\noptions:\n";
  for (const Option& option : options_) {
    std::string left = "--" + option.name;
    if (!option.valueName.empty()) left += " " + option.valueName;
    // Help texts line up at a column 22 characters wide: "--state DIR" has 11, so 11 spaces
    // follow. A longer left part gets one space.
    text += "  " + left + std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') +
            option.help + "\n";
  }
  return text;
}

int CommandLine::UsageError(const std::string& message) const {
  std::fprintf(stderr, "vexo-webapi %s: %s\nSee: vexo-webapi %s --help\n", command_.c_str(),
               message.c_str(), command_.c_str());
  return kExitUsage;
}
