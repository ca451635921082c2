// The theme snapshots of one state: the last kKeptSnapshots looks of the login
// page, newest first, each recorded after a set, a restore or an import, with
// every image kept once, by its content, however many snapshots name it.
//
// A store is one folder (SnapshotStoreDirOf), mode 0700:
//   lock        held shared while snapshots are read, exclusively while one
//               is recorded
//   index.json  {"version": 1, "next_id": N, "snapshots": [...]}, newest
//               first, each {"id", "time", "user", "cause", "keys", "images"}
//               (look_json.h); replaced in one rename
//   blobs/HEX   the bytes of each image a snapshot names, by their SHA-256
// A recording copies the images into blobs/ first, then replaces the index,
// then removes the blobs that no snapshot names any more (and any copy left by
// a recording that was killed), so that whoever holds the lock finds every blob
// that the index names. Any number of processes may use one store at once.
#pragma once

#include "base/file_lock.h"
#include "base/status.h"
#include "theme/look.h"
#include "theme/private_files.h"
#include "unique_fd.h"

#include <json/json.h>

#include <string>
#include <vector>

struct Snapshot {
  int id = 0;          // 1 for a store's first snapshot, one more for each after it
  std::string time;    // when it was recorded, UTC: "2025-05-01T09:30:00Z"
  std::string user;    // who made the change
  std::string cause;   // "set", "restore" or "import"
  Look look;           // its images' paths are their blobs
};

constexpr int kKeptSnapshots = 20;

// The store of the state `stateDir`: STATE/host/theme, and for the state "/"
// (the appliance itself) /var/lib/vexo-webapi/theme.
std::string SnapshotStoreDirOf(const std::string& stateDir);

// The snapshot as the index holds it: its id, time, user and cause beside its
// look's keys and images.
Json::Value SnapshotToJson(const Snapshot& snapshot);

class SnapshotStore {
 public:
  explicit SnapshotStore(std::string dir) : dir_(std::move(dir)) {}

  // Records `look`, whose images are read from their paths, as the newest
  // snapshot, made by `user` for `cause`, and drops the oldest beyond
  // kKeptSnapshots with the blobs that only they named. Makes the store's
  // folders when missing. The new snapshot's id goes to `id` unless it is
  // null. Fails for an image of more than kMaxLookImageBytes; a recording that
  // fails leaves the snapshots as they were.
  Status Record(const Look& look, const std::string& user, const std::string& cause,
                int* id = nullptr) const;

  // Every snapshot, newest first; none when the store is not made yet.
  Status List(std::vector<Snapshot>* snapshots) const;

  // The snapshot `id`, its look's paths its blobs (which a later recording may
  // remove). Http 404 when the store holds no such snapshot.
  Status Find(int id, Snapshot* snapshot) const;

  // The snapshot `id` with its images copied into `files`, so that they outlive
  // the lock, each checked against its SHA-256 on the way: the look's paths are
  // those copies. Http 404 when the store holds no such snapshot.
  Status Load(int id, PrivateFiles* files, Snapshot* snapshot) const;

  // The image of role `role` of the snapshot `id`, open for reading in `fd`
  // (it stays readable after the snapshot is dropped), and the extension that
  // the snapshot's keys give its installed copy in `ext`. Http 404 when the
  // store holds no such snapshot or the snapshot no such image.
  Status OpenImage(int id, const LookRole& role, UniqueFd* fd, std::string* ext) const;

 private:
  std::string LockPath() const { return dir_ + "/lock"; }
  std::string IndexPath() const { return dir_ + "/index.json"; }
  std::string BlobDir() const { return dir_ + "/blobs"; }

  Status MakeFolders() const;
  // Takes the shared lock into `lock` and reads the index, newest first; none
  // (and nothing locked) when the store is not made yet.
  Status ReadIndexLocked(FileLock* lock, std::vector<Snapshot>* snapshots, int* nextId) const;
  // ReadIndexLocked, then the snapshot `id` into `snapshot`, or Http 404.
  Status FindLocked(int id, FileLock* lock, Snapshot* snapshot) const;
  // Copies the file `from` into blobs/ unless a blob of the same bytes is
  // there; `stored` gets its SHA-256, size and blob path.
  Status StoreBlob(const std::string& from, LookImage* stored) const;
  void RemoveUnnamedBlobs(const std::vector<Snapshot>& kept) const;

  std::string dir_;
};
