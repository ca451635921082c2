// The trials' checks read the state folder from outside the view: the
// overlays' upper layers are where the module's writes land.
#include "fault_checks.h"

#include "read_file.h"
#include "settings_text.h"
#include "sorted_names.h"
#include "view_leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  // A text shorter than `start` compares unequal, so it needs no length check.
  return text.compare(0, start.size(), start) == 0;
}

// The image of `slot` of the history `kind` among the `names` of its folder:
// its name, or "".
std::string SlotImage(const std::vector<std::string>& names, const std::string& kind, int slot) {
  // The dot keeps thumbnails out: for slot 3, "background3." matches background3.png but not
  // background3thumb.png.
  const std::string head = kind + std::to_string(slot) + ".";
  for (const std::string& name : names) {
    if (StartsWith(name, head)) return name;
  }
  return "";
}

}  // namespace

std::string LoginImagesOf(const std::string& state) {
  return state + "/usr/vexo/etc/login_image";
}

int HistoryKey(const std::string& state, const std::string& kind) {
  const std::string key = ReadFile(LoginImagesOf(state) + "/." + kind + ".index");
  // The file must be exactly one digit from 0 to 7 and a newline: "3\n" gives 3, while "3", "8\n"
  // and "12\n" give -1.
  return key.size() == 2 && key[0] >= '0' && key[0] <= '7' && key[1] == '\n' ? key[0] - '0' : -1;
}

// Checks the eight slots one by one and then the key, gathering every problem instead of stopping
// at the first. Empty slots are allowed.
std::vector<std::string> HistoryProblems(const std::string& state, const std::string& kind,
                                         const std::vector<std::string>& sources) {
  std::vector<std::string> problems;
  const std::string dir = LoginImagesOf(state);
  const std::vector<std::string> names = SortedNames(dir);
  for (int slot = 0; slot < 8; ++slot) {
    const std::string image = SlotImage(names, kind, slot);
    if (image.empty()) continue;
    const std::string bytes = ReadFile(dir + "/" + image);
    if (std::find(sources.begin(), sources.end(), bytes) == sources.end()) {
      problems.push_back(image + " is not a whole upload (" + std::to_string(bytes.size()) +
                         " bytes)");
    }
    const std::string ext = image.substr(image.find('.'));
    // The thumbnail has the image's extension: background3.png needs background3thumb.png, and an
    // empty one counts as missing.
    const std::string thumb = kind + std::to_string(slot) + "thumb" + ext;
    struct stat info {};
    if (stat((dir + "/" + thumb).c_str(), &info) != 0 || info.st_size == 0) {
      problems.push_back(image + " has no thumbnail");
    }
  }
  const int key = HistoryKey(state, kind);
  // A history without an index file passes. Once the file exists, it must parse and name a slot
  // that holds an image.
  if (fs::exists(dir + "/." + kind + ".index") && (key < 0 || SlotImage(names, kind, key).empty())) {
    problems.push_back("the key of " + kind + " names no entry");
  }
  return problems;
}

std::vector<std::string> HistoryListing(const std::string& state) {
  std::vector<std::string> listing;
  const std::string dir = LoginImagesOf(state);
  for (const std::string& name : SortedNames(dir)) {
    // Zeroed first, so a name whose stat fails is listed with size 0.
    struct stat info {};
    stat((dir + "/" + name).c_str(), &info);
    listing.push_back(name + " " + std::to_string(info.st_size));
  }
  return listing;
}

// Goes through each folder with its own rule for what is temporary, and prefixes each name with a
// shortened folder so that a failed test shows where it was found.
std::vector<std::string> TemporaryFiles(const std::string& state) {
  std::vector<std::string> found;
  for (const std::string& name : SortedNames(state + "/tmp")) {
    if (StartsWith(name, "upload-")) found.push_back("tmp/" + name);
  }
  // Whatever lies in this folder counts, whatever its name.
  for (const std::string& name : SortedNames(state + "/usr/vexo/tmp/uploads")) {
    found.push_back("usr/vexo/tmp/uploads/" + name);
  }
  for (const std::string& name : SortedNames(state + "/etc")) {
    if (name.find(".new") != std::string::npos) found.push_back("etc/" + name);
  }
  for (const std::string& name : SortedNames(LoginImagesOf(state))) {
    if (name.find(".partial") != std::string::npos || name.find(".new") != std::string::npos) {
      found.push_back("login_image/" + name);
    }
  }
  for (const std::string& name : ViewLeftovers(state)) found.push_back(".view/" + name);
  return found;
}

bool ReadSettings(const std::string& state, std::map<std::string, std::string>* settings,
                  std::string* bad) {
  return ParseSettingsStrictly(ReadFile(state + "/etc/vexoinfo.conf"), settings, bad);
}

// Runs the program with its output going to a file, polls until it ends or the delay is over, then
// kills it if needed and reads the output. If no output file can be made, the result keeps its
// defaults: not finished, status -1.
KilledRun RunKilledAfter(const std::vector<std::string>& argv, std::chrono::microseconds delay) {
  KilledRun run;
  const char* tmp = std::getenv("TMPDIR");
  std::string outPath =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexo-fault-out-XXXXXX";
  // mkstemp replaces the X's in place. Unlinking the file straight away means no name is left
  // behind, while the open descriptor keeps the data readable. Unlike a pipe, a file cannot fill
  // up and block the child while the parent only polls.
  const int out = mkstemp(&outPath[0]);
  if (out < 0) return run;
  unlink(outPath.c_str());
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path. A program that cannot be run shows up
    // as finished with status 127.
    execv(args[0], args.data());
    _exit(127);
  }
  // The delay counts from just after the fork, so a very short one can kill the child before it
  // has reached execv.
  const auto until = std::chrono::steady_clock::now() + delay;
  int status = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < until) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The child may end between the last poll and the kill. It is still unreaped then, so the signal
  // changes nothing and waitpid reports its normal exit, which counts as finished.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  run.finished = WIFEXITED(status);
  run.status = run.finished ? WEXITSTATUS(status) : -1;
  // The child wrote through a duplicate of this descriptor, which shares its file offset, so
  // reading has to start again from the beginning.
  lseek(out, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got;
  while ((got = read(out, buffer, sizeof buffer)) > 0) run.out.append(buffer, got);
  close(out);
  return run;
}

// The time includes starting the program, the polling pauses and reading its output. A run longer
// than 60 seconds is killed and sets `ok` to false. The kill tests draw their delays from 0 to one
// and a half times this: 20000 microseconds gives delays up to 30000, so that some calls finish
// and others do not.
std::chrono::microseconds TimeOf(const std::vector<std::string>& argv, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  KilledRun run = RunKilledAfter(argv, std::chrono::seconds(60));
  *ok = run.finished && run.status == 0;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}
