// Listing a folder in one pass over its entries, keeping only the first `cap`
// of the sorted order as it goes: memory stays bounded whatever the folder
// holds. Plain entries of a folder that lies inside the share are inside it
// too; only links (and entries whose type the file system does not give) are
// opened to see where they lead.
#include "shares/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>
#include <set>

namespace {

enum class Kind { kNone, kFolder, kFile };

struct Entry {
  Kind kind;
  std::string name;
  bool operator<(const Entry& other) const {
    if (kind != other.kind) return kind < other.kind;
    int folded = strcasecmp(name.c_str(), other.name.c_str());
    if (folded != 0) return folded < 0;
    return name < other.name;
  }
};

Kind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::kFolder;
  if (S_ISREG(mode)) return Kind::kFile;
  return Kind::kNone;
}

// What the entry `name` of the open folder `dir` is, after any link.
Kind KindOf(const OpenShare& share, int dir, const dirent& entry) {
  if (entry.d_type == DT_DIR) return Kind::kFolder;
  if (entry.d_type == DT_REG) return Kind::kFile;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return Kind::kNone;
  UniqueFd bare;
  struct stat info;
  std::string where;
  if (!OpenPathInside(dir, entry.d_name, share.root, &bare, &info, &where)) return Kind::kNone;
  return KindOfMode(info.st_mode);
}

// The modification time in nanoseconds and the size of the file `name` of the
// open folder `dir`, as "TIME-SIZE"; "" when it cannot be read.
std::string VersionOf(int dir, const std::string& name) {
  struct stat info;
  if (fstatat(dir, name.c_str(), &info, 0) != 0) return "";
  long long nanoseconds = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  return std::to_string(nanoseconds) + "-" + std::to_string(info.st_size);
}

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

Status ListFolder(const OpenShare& share, const SharePath& path, size_t cap,
                  FolderEntries* entries) {
  UniqueFd folder;
  Status status = OpenInShare(share, path, true, &folder);
  if (!status.ok()) return status;
  std::unique_ptr<DIR, CloseDir> dir(fdopendir(folder.get()));
  if (!dir) return NotFound();
  folder.Release();  // the stream owns it now

  const std::string prefix = path.Text() + "/";
  std::set<Entry> kept;
  bool more = false;
  while (const dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    if (!IsShownName(name)) continue;
    std::string sharePath = prefix + name;
    if (sharePath.size() > kMaxSharePathBytes) continue;
    Kind kind = KindOf(share, dirfd(dir.get()), *entry);
    if (kind == Kind::kNone || (kind == Kind::kFile && !HasImageExtension(sharePath))) continue;
    kept.insert(Entry{kind, name});
    if (kept.size() > cap) {
      kept.erase(std::prev(kept.end()));
      more = true;
    }
  }
  FolderEntries listed;
  listed.more = more;
  for (const Entry& entry : kept) {
    if (entry.kind == Kind::kFolder) {
      listed.folders.push_back(entry.name);
    } else {
      listed.images.push_back({entry.name, VersionOf(dirfd(dir.get()), entry.name)});
    }
  }
  *entries = listed;
  return Status::Ok();
}
