// One history's files: finding its entries and adding one.
//
// The order of an add is what keeps a history whole through a crash and for its
// readers: the new image and thumbnail are written and checked under hidden
// names, the thumbnail and then the image are renamed over the slot's old ones
// (so that a reader of the slot finds the old entry or the new one, never none),
// the slot's files of another extension are removed, and only then does the key
// move. A crash at any point leaves the key on a complete entry; a slot being
// replaced holds its old entry, the new one, or both for a moment (a lookup
// finds the first by name), and hidden leftovers go with the next add.
#include "history.h"

#include "file_ops.h"
#include "history_lock.h"
#include "image_codec.h"
#include "image_selector.h"
#include "preference_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ImageSelectorUtils {
namespace {

constexpr const char* kThumbMark = "thumb";

std::optional<int> ParseKey(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] >= '0' + kSlotCount) return std::nullopt;
  if (text.size() > 1 && text.substr(1) != "\n") return std::nullopt;
  return text[0] - '0';
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Outcome RenameInto(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return Outcome::Ok();
  return Outcome::Fail("cannot rename " + from + " to " + to + ": " + std::strerror(errno));
}

}  // namespace

History::History(std::string dir, std::string prefix, std::string tag)
    : dir_(std::move(dir)), prefix_(std::move(prefix)), tag_(std::move(tag)) {}

History History::Login(const std::string& kindWord) {
  return History(kLoginImageDir, kindWord, kindWord);
}

History History::Desktop(const std::string& userName) {
  return History(PreferenceDirOf(userName), "", "wallpaper");
}

std::string History::EntryPath(int slot, const std::string& ext) const {
  return dir_ + "/" + prefix_ + std::to_string(slot) + ext;
}

std::string History::ThumbPath(int slot, const std::string& ext) const {
  return dir_ + "/" + prefix_ + std::to_string(slot) + kThumbMark + ext;
}

std::string History::HiddenPath(const std::string& suffix) const {
  return dir_ + "/." + tag_ + "." + suffix;
}

std::optional<int> History::ReadKey() const {
  std::string text;
  if (!ReadSmallFile(HiddenPath("index"), &text)) return std::nullopt;
  return ParseKey(text);
}

bool History::SlotFileExt(const std::string& name, int slot, bool thumb, std::string* ext) const {
  const std::string head = prefix_ + std::to_string(slot) + (thumb ? kThumbMark : "");
  if (name.compare(0, head.size(), head) != 0) return false;
  const std::string rest = name.substr(head.size());
  if (rest.size() < 2 || rest[0] != '.' || rest.find('.', 1) != std::string::npos) return false;
  *ext = rest;
  return true;
}

bool History::FindExtension(int slot, std::string* ext) const {
  std::string best;
  for (const std::string& name : ListDir(dir_)) {
    std::string found;
    if (!SlotFileExt(name, slot, false, &found) || !IsRegularFile(dir_ + "/" + name)) continue;
    if (best.empty() || name < best) {
      best = name;
      *ext = found;
    }
  }
  return !best.empty();
}

void History::RemoveMatching(const std::function<bool(const std::string&)>& matches) const {
  for (const std::string& name : ListDir(dir_)) {
    if (matches(name)) unlink((dir_ + "/" + name).c_str());
  }
}

Outcome History::WritePartialEntry(const std::string& source, const std::string& image,
                                   const std::string& thumb) const {
  Outcome step = CopyFileStartingWriteback(source, image);
  // The thumbnail is made from our copy, not from the source, so that what is
  // checked is exactly what is stored even if the source changes meanwhile;
  // the copy reaches the disk while it is made.
  if (step.ok()) step = WriteThumbnail(image, thumb);
  if (step.ok()) step = SyncPath(image);
  if (step.ok()) step = SyncPath(thumb);
  return step;
}

Outcome History::Publish(int slot, const std::string& ext, const std::string& image,
                         const std::string& thumb) const {
  // Thumbnails before images on the way in, images before thumbnails on the way
  // out, so that an image on disk always has its thumbnail.
  Outcome step = RenameInto(thumb, ThumbPath(slot, ext));
  if (step.ok()) step = RenameInto(image, EntryPath(slot, ext));
  if (!step.ok()) return step;
  std::string found;
  for (bool thumbs : {false, true}) {
    RemoveMatching([&](const std::string& name) {
      return SlotFileExt(name, slot, thumbs, &found) && found != ext;
    });
  }
  step = SyncPath(dir_);
  if (step.ok()) step = ReplaceFileAtomically(HiddenPath("index"), std::to_string(slot) + "\n");
  return step;
}

Outcome History::Add(const std::string& source, const std::string& ext, std::string* storedPath,
                     std::string* thumbPath) const {
  Outcome step = MakeDirs(dir_);
  HistoryLock lock;
  if (step.ok()) step = lock.Acquire(HiddenPath("lock"));
  if (!step.ok()) return step;

  const std::string partialPrefix = "." + tag_ + ".partial";
  RemoveMatching([&](const std::string& name) {
    return name.compare(0, partialPrefix.size(), partialPrefix) == 0;
  });
  const std::string image = HiddenPath("partial" + ext);
  const std::string thumb = HiddenPath("partial" + std::string(kThumbMark) + ext);
  const std::optional<int> key = ReadKey();
  const int slot = key ? (*key + 1) % kSlotCount : 0;

  step = WritePartialEntry(source, image, thumb);
  if (step.ok()) step = Publish(slot, ext, image, thumb);
  if (!step.ok()) {
    unlink(image.c_str());
    unlink(thumb.c_str());
    return step;
  }
  *storedPath = EntryPath(slot, ext);
  *thumbPath = ThumbPath(slot, ext);
  return Outcome::Ok();
}

}  // namespace ImageSelectorUtils
