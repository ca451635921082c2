// The theme test fixture: the recorder of `call` installed in the test's own
// process, and the actions called as the `theme` subcommand calls them.
#include "theme_fixture.h"

#include "sorted_names.h"
#include "theme/snapshot_recorder.h"
#include "theme/snapshot_store.h"
#include "theme/theme_actions.h"

#include <fcntl.h>
#include <unistd.h>

// Drives uploads, sets and theme actions against one `state` within the test process. SetUp
// prepares the base fixture first and then installs the recorder on its `state`, so that later
// sets leave snapshots. Upload and InstalledImage go through the image calls of the module, while
// the other methods use the snapshot store and the theme actions directly, as the user "admin".
void ThemeTest::SetUp() {
  ModuleTest::SetUp();
  RecordLookAfterSets(state);
}

std::string ThemeTest::Upload(const std::string& kind, int seed, const std::string& ext, int width,
                              int height) {
  // Seed and extension name the file, so seed 5 with ".png" gives upload-5.png, and using the same
  // pair again overwrites it.
  const std::string path = scratch + "/upload-" + std::to_string(seed) + ext;
  MakeImage(path, width, height, seed);
  ModuleAnswer answer = Image("upload", {{"type", kind}}, {{"upload_image", path}});
  EXPECT_TRUE(answer.success()) << answer.body;
  return answer.data()["filename"].asString();
}

std::string ThemeTest::InstalledImage(const std::string& kind) {
  ModuleAnswer answer = Image("get", {{"type", kind}});
  return answer.status == 200 ? answer.body : "";
}

Json::Value ThemeTest::Snapshots() {
  Json::Value list;
  Status status = ListSnapshots(state, &list);
  EXPECT_TRUE(status.ok()) << status.message();
  return list;
}

std::vector<std::string> ThemeTest::Blobs() const {
  return SortedNames(SnapshotStoreDirOf(state) + "/blobs");
}

Status ThemeTest::Restore(int id, Json::Value* result) {
  Json::Value ignored;
  // The action is handed a real Json::Value even when the caller wants no result.
  return RestoreSnapshot({state, &LoadedModules(), "admin"}, id, result ? result : &ignored);
}

Status ThemeTest::Import(const std::string& archivePath, Json::Value* result) {
  Json::Value ignored;
  return ImportLook({state, &LoadedModules(), "admin"}, archivePath, result ? result : &ignored);
}

Status ThemeTest::Export(int id, const std::string& path) {
  // O_TRUNC keeps the tail of a longer earlier file out of the archive. The descriptor is closed
  // when `fd` goes out of scope, after the export has returned.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  return ExportLook({state, &LoadedModules(), "admin"}, id, fd.get());
}
