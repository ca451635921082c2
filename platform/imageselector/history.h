// One image history as files: 8 slots in a folder, each an image and its
// thumbnail, the index key in a small file of its own, and a lock file. The
// key file holds the slot of the newest entry as one decimal digit and a
// newline ("3\n"); a history whose key file is missing (or holds anything
// else) has never been written. Working files are hidden, named after the
// history's tag: .logo.index, .logo.lock, .logo.partial.png...
#pragma once

#include "outcome.h"

#include <functional>
#include <optional>
#include <string>

namespace ImageSelectorUtils {

class History {
 public:
  // The login history of a kind word ("logo", "background"): files
  // <kind><slot><ext> in the login image folder.
  static History Login(const std::string& kindWord);
  // A user's wallpaper history: files <slot><ext> in the preference directory.
  // The name must be safe (IsSafeUserName).
  static History Desktop(const std::string& userName);

  // The slot of the newest entry; nullopt when the history was never written.
  std::optional<int> ReadKey() const;

  // True when `slot` holds an image, whose extension (with its ".") is then in
  // `ext`. Any extension counts, so that entries placed by hand are found; of
  // two images in one slot the first by name wins.
  bool FindExtension(int slot, std::string* ext) const;

  // Stores a copy of `source` with the extension `ext` in the slot after the
  // key (slot 0 for a history never written), replacing that slot's files, and
  // moves the key to it once the image and its thumbnail are both in place.
  // Nothing changes when the source is refused.
  Outcome Add(const std::string& source, const std::string& ext, std::string* storedPath,
              std::string* thumbPath) const;

  std::string EntryPath(int slot, const std::string& ext) const;
  std::string ThumbPath(int slot, const std::string& ext) const;

 private:
  History(std::string dir, std::string prefix, std::string tag);

  std::string HiddenPath(const std::string& suffix) const;
  bool SlotFileExt(const std::string& name, int slot, bool thumb, std::string* ext) const;
  void RemoveMatching(const std::function<bool(const std::string&)>& matches) const;
  Outcome WritePartialEntry(const std::string& source, const std::string& image,
                            const std::string& thumb) const;
  Outcome Publish(int slot, const std::string& ext, const std::string& image,
                  const std::string& thumb) const;

  std::string dir_;     // the folder of the slots
  std::string prefix_;  // before the slot number in file names: the kind word, or nothing
  std::string tag_;     // names the hidden working files
};

}  // namespace ImageSelectorUtils
