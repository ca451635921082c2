// O_TMPFILE first, as it leaves nothing behind even if the process is killed
// at once; the fallbacks are for file systems that lack it.
#include "base/anonymous_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Open(const std::string& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno == EROFS) return memfd_create("vexo-anonymous", MFD_CLOEXEC);
  if (errno != EOPNOTSUPP && errno != EISDIR) return fd;
  std::string pattern = dir + "/anonymous-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.data());
  return fd;
}

}  // namespace

Status OpenAnonymousFile(const std::string& dir, UniqueFd* file) {
  file->Reset(Open(dir));
  if (file->valid()) return Status::Ok();
  return Status::Error("cannot make a file in " + dir + ": " + std::strerror(errno));
}
