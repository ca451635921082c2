// Share paths checked by what the kernel opened, not by how they are spelt:
// a link may point anywhere, and only the descriptor's own path tells where
// it led. Files are first opened as bare paths (O_PATH), which neither blocks
// on a pipe nor touches a device, and opened for reading once they passed.
#include "shares/share_path.h"

#include "appliance_paths.h"
#include "image_selector.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

// The kernel's path of the open descriptor `fd`; false when it has none.
bool PathOfDescriptor(int fd, std::string* path) {
  char link[PATH_MAX];
  ssize_t size = readlink(ProcPathOf(fd).c_str(), link, sizeof link);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof link || link[0] != '/') return false;
  path->assign(link, static_cast<size_t>(size));
  return true;
}

}  // namespace

std::string SharePath::Text() const {
  std::string text = "/" + share;
  for (const std::string& part : parts) text += "/" + part;
  return text;
}

SharePath SharePath::Child(const std::string& name) const {
  SharePath child = *this;
  child.parts.push_back(name);
  return child;
}

Status NotFound() {
  return Status::Http(404, "no such folder or image in a shared folder that you may read");
}

bool IsShownName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  for (const char* at = name.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
    if (g_unichar_iscntrl(g_utf8_get_char(at))) return false;
  }
  return true;
}

bool ParseSharePath(const std::string& text, SharePath* path) {
  if (text.empty() || text[0] != '/') return false;
  SharePath parsed;
  size_t start = 1;
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    std::string part = text.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    if (!IsShownName(part)) return false;
    if (parsed.share.empty()) {
      parsed.share = part;
    } else {
      parsed.parts.push_back(part);
    }
  }
  if (parsed.share.empty()) return false;
  *path = parsed;
  return true;
}

std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool HasImageExtension(const std::string& path) {
  return ImageSelectorUtils::CheckFileType(VEXO::Core::Theme::InstalledExtOf(path).c_str()) != 0;
}

Status OpenReadableShare(const ShareEntry& entry, const std::string& user, OpenShare* share) {
  if (!MayRead(entry, user)) return NotFound();
  char real[PATH_MAX];
  struct stat info;
  if (realpath(entry.folder.c_str(), real) == nullptr || stat(real, &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return NotFound();
  }
  share->entry = entry;
  share->root = real;
  return Status::Ok();
}

Status FindReadableShare(const std::string& sharesFile, const std::string& name,
                         const std::string& user, OpenShare* share) {
  ShareEntry entry;
  if (!FindShare(sharesFile, name, entry)) return NotFound();
  return OpenReadableShare(entry, user, share);
}

bool OpenPathInside(int dir, const char* name, const std::string& root, UniqueFd* bare,
                    struct stat* info, std::string* where) {
  bare->Reset(openat(dir, name, O_PATH | O_CLOEXEC));
  return bare->valid() && fstat(bare->get(), info) == 0 && PathOfDescriptor(bare->get(), where) &&
         IsInsideFolder(*where, root);
}

Status OpenInShare(const OpenShare& share, const SharePath& path, bool folder, UniqueFd* fd,
                   std::string* real) {
  std::string full = share.root;
  for (const std::string& part : path.parts) full += "/" + part;
  UniqueFd bare;
  struct stat info;
  std::string where;
  if (!OpenPathInside(AT_FDCWD, full.c_str(), share.root, &bare, &info, &where)) return NotFound();
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return NotFound();
  // Reopening the bare descriptor opens the very file that was checked.
  const int flags = O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
  UniqueFd opened(open(ProcPathOf(bare.get()).c_str(), flags));
  if (!opened.valid()) return NotFound();
  *fd = std::move(opened);
  if (real != nullptr) *real = where;
  return Status::Ok();
}
