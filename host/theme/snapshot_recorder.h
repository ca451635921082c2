// Recording the login look as snapshots: after each login set that this
// process runs, and once after a restore or an import.
#pragma once

#include "base/status.h"

#include <string>

// Records the look installed now (ReadInstalledLook) in the store of
// `stateDir` (SnapshotStoreDirOf) as the newest snapshot, made by `user` for
// `cause`; its id goes to `id` unless it is null.
Status RecordInstalledLook(const std::string& stateDir, const std::string& user,
                           const std::string& cause, int* id = nullptr);

// Makes this process record the look after every VEXO.Core.Theme.Login set
// that RunCall runs, unless the module refused it before writing anything
// (error 4000): a success, or a failure that left part of the set applied.
// A recording that fails changes nothing of the set's answer; why it failed
// goes to standard error. Nothing is recorded in a read-only view. Call it
// once, before calls run, in a process that has entered the view of `stateDir`
// (or whose state is "/"): it sets RunCall's observer (call_runner.h).
void RecordLookAfterSets(const std::string& stateDir);

// While one lives, the sets of this process are not recorded: a restore runs
// the module's own sets and records the look once, at its end.
class RecordingPause {
 public:
  RecordingPause();
  ~RecordingPause();
  RecordingPause(const RecordingPause&) = delete;
  RecordingPause& operator=(const RecordingPause&) = delete;

 private:
  bool wasPaused_;
};
