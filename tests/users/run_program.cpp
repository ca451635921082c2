// Programs run with files for their standard streams rather than pipes, so that
// neither side can block the other however much is written.
#include "run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Runs a program to its end and hands back its exit status and what it wrote. RunProgram puts the
// whole input into a temporary file, spawns the child on three such files and waits for it. Only
// then does it collect the two outputs with ReadBack, so that they are complete.
extern char** environ;

namespace {

// An unnamed temporary file: created and unlinked at once.
int AnonymousFile() {
  // An empty TMPDIR counts as unset.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexo-run-XXXXXX";
  // mkstemp writes the final name into the pattern, so it needs a buffer it may change. After the
  // unlink the file lives on until its last descriptor is closed.
  int fd = ::mkstemp(&pattern[0]);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

// The child wrote through a duplicate of this descriptor and so moved the shared offset to the
// end, hence the rewind. The descriptor is closed here and cannot be read back twice.
std::string ReadBack(int fd) {
  std::string data;
  char buffer[4096];
  ssize_t n;
  ::lseek(fd, 0, SEEK_SET);
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return data;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& environment) {
  ProgramResult result;
  int in = AnonymousFile(), out = AnonymousFile(), err = AnonymousFile();
  if (in < 0 || out < 0 || err < 0 || ::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    result.err = std::string("cannot make temporary files: ") + std::strerror(errno);
    return result;
  }
  ::lseek(in, 0, SEEK_SET);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  // These pointers borrow from `argv`, and those below from `environment`, so both have to stay
  // unchanged until the spawn.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> variables;
  // The caller's variables come before the inherited ones, so a lookup that takes the first match
  // finds them.
  for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  variables.push_back(nullptr);
  pid_t pid;
  // posix_spawn does not search PATH, so argv[0] has to be a path. It returns the error number,
  // which is why `spawned` and not errno is turned into text.
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), variables.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  if (spawned != 0) {
    result.err = "cannot run " + argv[0] + ": " + std::strerror(spawned);
    ::close(out);
    ::close(err);
    return result;
  }
  int status = 0;
  // A signal may interrupt the wait, which is then simply repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // As in a shell, a program ended by a signal counts as 128 plus its number: SIGKILL, 9, gives
  // 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  return result;
}
