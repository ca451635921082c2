// The store's index and blobs. Every change happens under the exclusive lock,
// in an order that keeps the store whole if the process dies at any point: new
// blobs are complete under their final names before the index names them, and
// blobs go only after the index that named them is replaced.
#include "theme/snapshot_store.h"

#include "base/file_lock.h"
#include "base/file_update.h"
#include "state/state_path.h"
#include "theme/image_digest.h"
#include "theme/look_json.h"
#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

namespace {

// Keeps looks as entries of a JSON index beside image files named by their SHA-256. Record turns a
// look into an entry: it stores the images, puts the entry in front, writes the index anew and
// sweeps out files that no entry names. The reading methods go through ReadIndexLocked, List
// directly and the others by way of FindLocked; the lock object belongs to the public method, so
// it lasts until that method returns. The index is read again in each call, as another process may
// have replaced it.
constexpr int kIndexVersion = 1;
constexpr const char* kPartialPrefix = ".partial-";

std::string Errno() { return std::strerror(errno); }

std::string NowUtc() {
  std::time_t now = std::time(nullptr);
  std::tm utc {};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Status MakePrivateDir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return Status::Ok();
  return Status::Error("cannot make " + path + ": " + Errno());
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

Status SnapshotFromJson(const Json::Value& json, const std::string& where,
                        const std::string& blobDir, Snapshot* snapshot) {
  if (!json.isObject() || !json["id"].isInt() || !json["time"].isString() ||
      !json["user"].isString() || !json["cause"].isString()) {
    return Status::Error(where + ": a snapshot without its id, time, user or cause");
  }
  // The index holds keys and images beside the id, so they are lifted into an object of their own,
  // the form LookFromJson reads.
  Json::Value look(Json::objectValue);
  look["keys"] = json["keys"];
  look["images"] = json["images"];
  Status status = LookFromJson(look, where + ", snapshot " + json["id"].asString(), &snapshot->look);
  if (!status.ok()) return status;
  snapshot->id = json["id"].asInt();
  snapshot->time = json["time"].asString();
  snapshot->user = json["user"].asString();
  snapshot->cause = json["cause"].asString();
  for (auto& image : snapshot->look.images) image.second.path = blobDir + "/" + image.second.sha256;
  return Status::Ok();
}

// The snapshots of the index at `path`, newest first, and the id of the next;
// none and 1 when there is no file.
Status ReadIndex(const std::string& path, const std::string& blobDir,
                 std::vector<Snapshot>* snapshots, int* nextId) {
  snapshots->clear();
  *nextId = 1;
  std::string text;
  Status status = ReadWholeFile(path, &text);
  // Empty text is a store without snapshots yet: the defaults above stand, and the first recording
  // gets id 1.
  if (!status.ok() || text.empty()) return status;
  Json::Value json;
  status = ParseStrictJson(text, path, &json);
  if (!status.ok()) return status;
  if (!json.isObject() || json["version"] != kIndexVersion || !json["next_id"].isInt() ||
      !json["snapshots"].isArray()) {
    return Status::Error(path + " is no snapshot index of version 1");
  }
  for (const Json::Value& item : json["snapshots"]) {
    Snapshot snapshot;
    status = SnapshotFromJson(item, path, blobDir, &snapshot);
    if (!status.ok()) return status;
    snapshots->push_back(snapshot);
  }
  *nextId = json["next_id"].asInt();
  return Status::Ok();
}

std::string IndexText(const std::vector<Snapshot>& snapshots, int nextId) {
  Json::Value json(Json::objectValue);
  json["version"] = kIndexVersion;
  json["next_id"] = nextId;
  json["snapshots"] = Json::Value(Json::arrayValue);
  for (const Snapshot& snapshot : snapshots) json["snapshots"].append(SnapshotToJson(snapshot));
  return JsonText(json);
}

Status SyncFolder(const std::string& path) {
  // fsync on a folder makes the names in it durable, here the renames of new blobs; syncing the
  // files alone covers only their bytes.
  UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid() && fsync(dir.get()) == 0) return Status::Ok();
  return Status::Error("cannot flush " + path + ": " + Errno());
}

}  // namespace

std::string SnapshotStoreDirOf(const std::string& stateDir) {
  return stateDir == "/" ? "/var/lib/vexo-webapi/theme" : stateDir + "/host/theme";
}

Json::Value SnapshotToJson(const Snapshot& snapshot) {
  Json::Value json = LookToJson(snapshot.look);
  json["id"] = snapshot.id;
  json["time"] = snapshot.time;
  json["user"] = snapshot.user;
  json["cause"] = snapshot.cause;
  return json;
}

Status SnapshotStore::MakeFolders() const {
  // For /var/lib/vexo-webapi/theme the parent is /var/lib/vexo-webapi, which MakeDirs makes. A
  // path with no slash, or only the leading one, has no parent to make.
  size_t slash = dir_.rfind('/');
  Status status = slash == std::string::npos || slash == 0 ? Status::Ok()
                                                            : MakeDirs(dir_.substr(0, slash));
  if (status.ok()) status = MakePrivateDir(dir_);
  if (status.ok()) status = MakePrivateDir(BlobDir());
  return status;
}

// The digest is known only once the bytes are copied, so the copy goes to a partial name and is
// renamed to its digest afterwards; staying in one folder keeps the rename atomic.
Status SnapshotStore::StoreBlob(const std::string& from, LookImage* stored) const {
  std::string partial = BlobDir() + "/" + kPartialPrefix + "XXXXXX";
  UniqueFd fd(mkostemp(&partial[0], O_CLOEXEC));
  if (!fd.valid()) return Status::Error("cannot make a file in " + BlobDir() + ": " + Errno());
  Status status = CopyHashed(from, fd.get(), kMaxLookImageBytes, stored);
  // The bytes are flushed before the rename, so a crash cannot leave a digest name on a file whose
  // content never reached the disk.
  if (status.ok() && (fsync(fd.get()) != 0 || !fd.Close())) {
    status = Status::Error("cannot write " + partial + ": " + Errno());
  }
  stored->path = BlobDir() + "/" + stored->sha256;
  if (status.ok() && !Exists(stored->path) && rename(partial.c_str(), stored->path.c_str()) != 0) {
    status = Status::Error("cannot store " + stored->path + ": " + Errno());
  }
  // After a rename the partial name is gone and this does nothing; it removes the copy when the
  // same bytes were already stored or a step failed.
  unlink(partial.c_str());
  return status;
}

void SnapshotStore::RemoveUnnamedBlobs(const std::vector<Snapshot>& kept) const {
  std::set<std::string> named;
  for (const Snapshot& snapshot : kept) {
    for (const auto& image : snapshot.look.images) named.insert(image.second.sha256);
  }
  DIR* dir = opendir(BlobDir().c_str());
  if (dir == nullptr) return;
  std::vector<std::string> unnamed;
  // Names are collected first and unlinked after the folder is closed, so that it does not change
  // while it is read. A leftover partial name is never a digest and so goes too; the caller must
  // hold the exclusive lock, or this could delete a copy that another recording is still writing.
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && named.count(name) == 0) unnamed.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : unnamed) unlink((BlobDir() + "/" + name).c_str());
}

Status SnapshotStore::Record(const Look& look, const std::string& user, const std::string& cause,
                             int* id) const {
  FileLock lock;
  // The folders come before the lock, since the lock file lies in one of them.
  Status status = MakeFolders();
  if (status.ok()) status = lock.Acquire(LockPath(), FileLock::Mode::kExclusive);
  std::vector<Snapshot> snapshots;
  int nextId = 1;
  if (status.ok()) status = ReadIndex(IndexPath(), BlobDir(), &snapshots, &nextId);
  Snapshot snapshot;
  snapshot.id = nextId;
  snapshot.time = NowUtc();
  snapshot.user = user;
  snapshot.cause = cause;
  snapshot.look.keys = look.keys;
  for (auto image = look.images.begin(); status.ok() && image != look.images.end(); ++image) {
    status = StoreBlob(image->second.path, &snapshot.look.images[image->first]);
  }
  // The new names must be on disk before an index that names them is.
  if (status.ok() && !look.images.empty()) status = SyncFolder(BlobDir());
  // Blobs stored before a failure stay behind unnamed; the next recording that succeeds removes
  // them.
  if (!status.ok()) return status;

  snapshots.insert(snapshots.begin(), snapshot);
  // With 20 snapshots, ids 20 down to 1, and next_id 21, the new one makes 21 entries; resize cuts
  // the last, id 1, which is the oldest because new ones go in front. The index then says next_id
  // 22, so the id of a dropped snapshot is not given out again.
  if (snapshots.size() > static_cast<size_t>(kKeptSnapshots)) snapshots.resize(kKeptSnapshots);
  status = ReplaceFile(IndexPath(), 0600, IndexText(snapshots, snapshot.id + 1));
  // After a failure the old index stands, and every blob with it.
  if (!status.ok()) return status;
  RemoveUnnamedBlobs(snapshots);
  if (id != nullptr) *id = snapshot.id;
  return Status::Ok();
}

Status SnapshotStore::ReadIndexLocked(FileLock* lock, std::vector<Snapshot>* snapshots,
                                      int* nextId) const {
  snapshots->clear();
  *nextId = 1;
  // Reading does not make the store: without its folder there is nothing to lock, and the list is
  // empty.
  if (!Exists(dir_)) return Status::Ok();
  Status status = lock->Acquire(LockPath(), FileLock::Mode::kShared);
  if (status.ok()) status = ReadIndex(IndexPath(), BlobDir(), snapshots, nextId);
  return status;
}

Status SnapshotStore::List(std::vector<Snapshot>* snapshots) const {
  FileLock lock;
  int nextId = 1;
  return ReadIndexLocked(&lock, snapshots, &nextId);
}

Status SnapshotStore::FindLocked(int id, FileLock* lock, Snapshot* snapshot) const {
  std::vector<Snapshot> snapshots;
  int nextId = 1;
  Status status = ReadIndexLocked(lock, &snapshots, &nextId);
  if (!status.ok()) return status;
  for (const Snapshot& found : snapshots) {
    if (found.id == id) {
      *snapshot = found;
      return Status::Ok();
    }
  }
  return Status::Http(404, "there is no snapshot " + std::to_string(id));
}

Status SnapshotStore::Find(int id, Snapshot* snapshot) const {
  FileLock lock;
  return FindLocked(id, &lock, snapshot);
}

Status SnapshotStore::Load(int id, PrivateFiles* files, Snapshot* snapshot) const {
  FileLock lock;
  Status status = FindLocked(id, &lock, snapshot);
  if (!status.ok()) return status;
  for (auto& image : snapshot->look.images) {
    LookImage copy;
    // The shared lock keeps recordings out while the blobs are copied, so none is removed between
    // lookup and copy.
    status = files->CopyIn(image.second.path, kMaxLookImageBytes, &copy);
    if (status.ok() && (copy.sha256 != image.second.sha256 || copy.size != image.second.size)) {
      status = Status::Error("the stored image " + image.second.path + " is damaged");
    }
    if (!status.ok()) return status;
    image.second.path = copy.path;
  }
  return Status::Ok();
}

Status SnapshotStore::OpenImage(int id, const LookRole& role, UniqueFd* fd,
                                std::string* ext) const {
  FileLock lock;
  Snapshot found;
  Status status = FindLocked(id, &lock, &found);
  if (!status.ok()) return status;
  auto image = found.look.images.find(role.name);
  if (image == found.look.images.end()) {
    return Status::Http(404, "snapshot " + std::to_string(id) + " has no image " + role.name);
  }
  // Opened while the lock is still held, so a recording cannot remove the blob between lookup and
  // open; once open, the descriptor outlives an unlink.
  fd->Reset(open(image->second.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd->valid()) return Status::Error("cannot read " + image->second.path + ": " + Errno());
  *ext = LookImageExt(found.look, role);
  return Status::Ok();
}
