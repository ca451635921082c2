// Each action in a few steps of the store, the archive and the apply. A
// restore and an import pause the recording of sets, so that their own sets
// make one snapshot, the one recorded at their end.
#include "theme/theme_actions.h"

#include "state/state.h"
#include "theme/installed_look.h"
#include "theme/look_apply.h"
#include "theme/look_archive.h"
#include "theme/snapshot_recorder.h"
#include "theme/snapshot_store.h"

#include <vector>

namespace {

SnapshotStore StoreOf(const std::string& stateDir) {
  return SnapshotStore(SnapshotStoreDirOf(stateDir));
}

Json::Value ListItem(const Snapshot& snapshot) {
  Json::Value item = SnapshotToJson(snapshot);
  auto title = snapshot.look.keys.find("custom_login_title");
  item["login_title"] = title != snapshot.look.keys.end() ? title->second : "";
  item.removeMember("keys");
  return item;
}

// Applies a checked `look` and records what the calls left as `cause`.
Status ApplyAndRecord(const ThemeContext& context, const Look& look, const std::string& cause,
                      Json::Value* result) {
  std::vector<std::string> notes;
  Status applied = Status::Ok();
  {
    RecordingPause pause;
    applied = ApplyLook(*context.modules, context.user, TmpDirOf(context.stateDir), look, &notes);
  }
  int id = 0;
  Status recorded = RecordInstalledLook(context.stateDir, context.user, cause, &id);
  if (!applied.ok()) return applied;
  if (!recorded.ok()) return recorded;
  (*result)["snapshot"] = id;
  (*result)["notes"] = Json::Value(Json::arrayValue);
  for (const std::string& note : notes) (*result)["notes"].append(note);
  return Status::Ok();
}

}  // namespace

Status ListSnapshots(const std::string& stateDir, Json::Value* list) {
  std::vector<Snapshot> snapshots;
  Status status = StoreOf(stateDir).List(&snapshots);
  *list = Json::Value(Json::arrayValue);
  for (const Snapshot& snapshot : snapshots) list->append(ListItem(snapshot));
  return status;
}

Status ShowSnapshot(const std::string& stateDir, int id, Json::Value* snapshot) {
  Snapshot found;
  Status status = StoreOf(stateDir).Find(id, &found);
  if (status.ok()) *snapshot = SnapshotToJson(found);
  return status;
}

Status OpenSnapshotImage(const std::string& stateDir, int id, const LookRole& role, UniqueFd* fd,
                         std::string* ext) {
  return StoreOf(stateDir).OpenImage(id, role, fd, ext);
}

Status RestoreSnapshot(const ThemeContext& context, int id, Json::Value* result) {
  PrivateFiles files(TmpDirOf(context.stateDir));
  Snapshot snapshot;
  Status status = StoreOf(context.stateDir).Load(id, &files, &snapshot);
  if (status.ok()) status = CheckLookToApply(snapshot.look, TmpDirOf(context.stateDir));
  if (!status.ok()) return status;
  *result = Json::Value(Json::objectValue);
  (*result)["restored"] = id;
  return ApplyAndRecord(context, snapshot.look, "restore", result);
}

Status ExportLook(const ThemeContext& context, int id, int fd) {
  PrivateFiles files(TmpDirOf(context.stateDir));
  Look look;
  Status status = Status::Ok();
  if (id != 0) {
    Snapshot snapshot;
    status = StoreOf(context.stateDir).Load(id, &files, &snapshot);
    look = snapshot.look;
  } else {
    // The installed copies can change under a set running now: the archive
    // is written from copies, whose bytes are the ones hashed.
    status = ReadInstalledLook(&look);
    for (auto image = look.images.begin(); status.ok() && image != look.images.end(); ++image) {
      status = files.CopyIn(image->second.path, kMaxLookImageBytes, &image->second);
    }
  }
  if (status.ok()) status = WriteLookArchive(look, fd);
  return status;
}

Status ImportLook(const ThemeContext& context, const std::string& path, Json::Value* result) {
  PrivateFiles files(TmpDirOf(context.stateDir));
  Look look;
  Status status = ReadLookArchive(path, &files, &look);
  if (status.ok()) status = CheckLookToApply(look, TmpDirOf(context.stateDir));
  if (!status.ok()) return status;
  *result = Json::Value(Json::objectValue);
  return ApplyAndRecord(context, look, "import", result);
}
