// The observer that RunCall runs after each call, and the recording itself.
// The calls of a process run on one thread, so the pause is a plain flag.
#include "theme/snapshot_recorder.h"

#include "call/call_runner.h"
#include "state/sandbox.h"
#include "theme/installed_look.h"
#include "theme/snapshot_store.h"

#include <json/json.h>

#include <cstdio>
#include <sstream>

namespace {

bool gPaused = false;

// True when the module refused the set before it wrote anything.
bool RefusedUnwritten(const CallAnswer& answer) {
  if (answer.success || answer.bodyInOutput) return false;
  std::istringstream in(answer.body);
  Json::Value envelope;
  std::string errors;
  return Json::parseFromStream(Json::CharReaderBuilder(), in, &envelope, &errors) &&
         envelope.isObject() && envelope["error"].isObject() &&
         envelope["error"]["code"] == 4000;
}

void RecordAfterSet(const std::string& stateDir, const CallRequest& request,
                    const CallAnswer& answer) {
  if (gPaused || request.api != "VEXO.Core.Theme.Login" || request.method != "set") return;
  if (RefusedUnwritten(answer) || SandboxReadOnly()) return;
  Status status = RecordInstalledLook(stateDir, request.user, "set");
  if (!status.ok()) {
    std::fprintf(stderr, "vexo-webapi: the login look was not recorded as a snapshot: %s\n",
                 status.message().c_str());
  }
}

}  // namespace

Status RecordInstalledLook(const std::string& stateDir, const std::string& user,
                           const std::string& cause, int* id) {
  Look look;
  Status status = ReadInstalledLook(&look);
  if (status.ok()) status = SnapshotStore(SnapshotStoreDirOf(stateDir)).Record(look, user, cause, id);
  return status;
}

void RecordLookAfterSets(const std::string& stateDir) {
  SetCallObserver([stateDir](const CallRequest& request, const CallAnswer& answer) {
    RecordAfterSet(stateDir, request, answer);
  });
}

RecordingPause::RecordingPause() : wasPaused_(gPaused) { gPaused = true; }

RecordingPause::~RecordingPause() { gPaused = wasPaused_; }
