// Copying the web pages into a state's web root, page by page and only when
// changed, so that a refresh of a state costs next to nothing.
#include "state/web_pages.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool SameFile(const fs::path& source, const fs::path& copy) {
  std::error_code error;
  return fs::file_size(source, error) == fs::file_size(copy, error) && !error &&
         fs::last_write_time(source, error) == fs::last_write_time(copy, error) && !error;
}

// Copies one page through a temporary file renamed into place, so that a page
// being served is never seen half written, and gives it the page's time.
Status CopyPage(const fs::path& source, const fs::path& copy) {
  std::error_code error;
  fs::path partial = copy.parent_path() / ("." + copy.filename().string() + "." +
                                           std::to_string(getpid()) + ".partial");
  fs::create_directories(copy.parent_path(), error);
  if (!error) fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
  fs::file_time_type time;
  if (!error) time = fs::last_write_time(source, error);
  if (!error) fs::last_write_time(partial, time, error);
  if (!error) fs::rename(partial, copy, error);
  if (!error) return Status::Ok();
  std::string why = error.message();
  fs::remove(partial, error);
  return Status::Error("cannot copy " + source.string() + " to " + copy.string() + ": " + why);
}

}  // namespace

Status CopyWebPages(const std::string& webDir, const std::string& webRoot, size_t* copied) {
  std::error_code error;
  *copied = 0;
  for (auto it = fs::recursive_directory_iterator(webDir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    fs::path copy = fs::path(webRoot) / fs::relative(it->path(), webDir, error);
    if (SameFile(it->path(), copy)) continue;
    Status status = CopyPage(it->path(), copy);
    if (!status.ok()) return status;
    ++*copied;
  }
  if (error) {
    return Status::Error("cannot read the web pages of " + webDir + ": " + error.message());
  }
  return Status::Ok();
}
