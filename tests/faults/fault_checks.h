// What the fault trials share: running a program and killing it at a chosen
// moment, and what must hold of a state whatever process working on it was
// killed: whole histories, a settings file that parses, no temporary files
// left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// The login images' folder of a state, where the histories' files are.
std::string LoginImagesOf(const std::string& state);

// What is wrong with the login history `kind` ("background") of `state`: an
// image that is not one of `sources` byte for byte, an image without its
// thumbnail, a key that names an empty slot. Empty when the history is whole.
std::vector<std::string> HistoryProblems(const std::string& state, const std::string& kind,
                                         const std::vector<std::string>& sources);

// The slot the key of the login history `kind` names, or -1 when it has none.
int HistoryKey(const std::string& state, const std::string& kind);

// The files of the login images' folder, each with its size: "background0.png 812".
std::vector<std::string> HistoryListing(const std::string& state);

// The temporary files left in `state`: copies of uploads (STATE/tmp/upload-*,
// STATE/usr/vexo/tmp/uploads/*), new copies of the settings file, the histories'
// partial entries and new keys, and the view's members and work folders.
std::vector<std::string> TemporaryFiles(const std::string& state);

// The settings file of `state` read strictly into `settings`; false, with the
// line that does not parse in `bad`, when it is not whole. A missing file is
// whole and empty.
bool ReadSettings(const std::string& state, std::map<std::string, std::string>* settings,
                  std::string* bad);

struct KilledRun {
  bool finished = false;  // it ended before the kill
  int status = -1;        // its exit status, when it finished
  std::string out;        // its standard output
};

// Runs `argv` and sends it SIGKILL after `delay` unless it has ended by then.
KilledRun RunKilledAfter(const std::vector<std::string>& argv, std::chrono::microseconds delay);

// How long `argv` takes to run to its end, and whether it exited 0.
std::chrono::microseconds TimeOf(const std::vector<std::string>& argv, bool* ok);
