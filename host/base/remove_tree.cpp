// Walks the tree once to restore folder rights, then removes it.
#include "base/remove_tree.h"

#include <filesystem>

namespace fs = std::filesystem;

Status RemoveTree(const std::string& path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) return Status::Ok();
  // The root gets its rights before the iterator is built, because building it already lists the
  // folder.
  if (fs::is_directory(fs::symlink_status(path, error))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
  }
  for (auto it = fs::recursive_directory_iterator(path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      // This must come before the increment, which opens the folder to descend into it.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  // A failed walk is not reported; only the removal decides the result.
  error.clear();
  fs::remove_all(path, error);
  if (error) return Status::Error("cannot remove " + path + ": " + error.message());
  return Status::Ok();
}
