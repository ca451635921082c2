// Looking at installed login images from inside a test's sandbox.
#include "login_files.h"

#include "support/module_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// readlink writes no terminating zero, so the string is built from the returned length. Anything
// that is not a link makes readlink fail and gives "".
std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  ssize_t size = readlink(path.c_str(), buffer, sizeof(buffer));
  return size < 0 ? "" : std::string(buffer, static_cast<size_t>(size));
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string InstalledEntries() {
  std::vector<std::string> lines;
  for (const char* folder : {kEtc, kWebRoot}) {
    std::error_code error;
    // With the error code a folder that does not exist yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      std::string name = entry.path().filename().string();
      // rfind from position 0 matches only at the start of the name. The history folder,
      // login_image, has the same prefix but is a directory with no contents to print, so it is
      // left out.
      if (name.rfind("login_", 0) != 0 || name == "login_image") continue;
      std::string path = entry.path().string();
      std::string target = LinkTarget(path);
      lines.push_back(path + (target.empty() ? " = " + ReadFile(path) : " -> " + target));
    }
  }
  // Directory order is unspecified; sorting makes two snapshots of the same files equal as
  // strings.
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

void PutFile(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, contents);
}
