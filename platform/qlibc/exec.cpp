// Running a program directly, without a shell, and waiting for it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <vector>

#include "qlibc.h"

extern char** environ;

namespace {

// The child's standard output goes to our standard error: our own standard
// output may be the answer the host is collecting.
bool SpawnChild(const char* path, char* const* argv, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool spawned = posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0 &&
                 posix_spawn(pid, path, &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

}  // namespace

int QLIBCExec(const char* path, ...) {
  if (path == nullptr) return -1;
  std::vector<char*> argv{const_cast<char*>(path)};
  va_list args;
  va_start(args, path);
  while (const char* arg = va_arg(args, const char*)) argv.push_back(const_cast<char*>(arg));
  va_end(args);
  argv.push_back(nullptr);

  pid_t pid;
  if (!SpawnChild(path, argv.data(), &pid)) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? 0 : -1;
  return -2;
}
