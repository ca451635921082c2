// Writes the shares file. The line format is the share path resolver's; the
// folder is written as an absolute path without symbolic links so that it means
// the same inside the host's private view of /etc and /usr as outside it.
#include "state/share_store.h"

#include "base/file_update.h"
#include "share_table.h"
#include "state/sandbox.h"
#include "state/user_store.h"
#include "velmar_file_share.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string StatePrefix(std::string stateDir) {
  while (stateDir.size() > 1 && stateDir.back() == '/') stateDir.pop_back();
  return stateDir == "/" ? "" : stateDir;
}

Status CheckReader(const std::string& reader) {
  if (UserStore::CheckName(reader).ok() && reader.find_first_of(",* \t\r\n") == std::string::npos) {
    return Status::Ok();
  }
  return Status::Error("invalid reader \"" + reader + "\" for --allow: give a user name without \",\", \"*\" or "
                       "spaces; leave --allow out to let every user read the share");
}

Status MakeFolder(const std::string& folder, std::string* absolute) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Status::Error("cannot create " + folder + ": " + error.message());
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return Status::Error("cannot resolve " + folder);
  *absolute = resolved;
  if (absolute->find_first_of("\t\n") != std::string::npos) {
    return Status::Error("the state folder's path holds a tab or a line break, which the shares file "
                         "cannot hold: use another state folder");
  }
  return Status::Ok();
}

// `text` with the line of the share of `entry`'s name replaced by its line, or
// that line added at the end.
std::string ReplaceLine(const std::string& text, const ShareEntry& entry) {
  const std::string line = ShareLine(entry);
  std::string out;
  bool placed = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string current = text.substr(start, end - start);
    start = end + 1;
    ShareEntry listed;
    if (!ParseShareLine(current, listed) || listed.name != entry.name) {
      out += current + "\n";
    } else if (!placed) {
      out += line + "\n";
      placed = true;
    }
  }
  if (!placed) out += line + "\n";
  return out;
}

}  // namespace

bool IsValidShareName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// Inside the private view the file is reached through it, so that the view never
// has its upper layer changed behind its back.
std::string SharesFileOf(const std::string& stateDir) {
  return InSandbox() ? kSharesFile : StatePrefix(stateDir) + kSharesFile;
}

std::string ShareFolderOf(const std::string& stateDir, const std::string& name) {
  return StatePrefix(stateDir) + "/shares/" + name;
}

Status AddShare(const std::string& stateDir, const std::string& name,
                const std::vector<std::string>& readers) {
  if (!IsValidShareName(name)) {
    return Status::Error("invalid share name \"" + name + "\": use letters, digits, \"_\", \"-\" and \".\", "
                         "not starting with \".\"");
  }
  std::string readerList;
  for (const std::string& reader : readers) {
    Status status = CheckReader(reader);
    if (!status.ok()) return status;
    readerList += (readerList.empty() ? "" : ",") + reader;
  }
  if (readerList.empty()) readerList = "*";

  std::error_code error;
  if (!std::filesystem::is_directory(stateDir, error)) {
    return Status::Error("no state folder " + stateDir + ": make it with `vexo-webapi init --state " + stateDir + "`");
  }
  std::string folder;
  Status status = MakeFolder(ShareFolderOf(stateDir, name), &folder);
  if (!status.ok()) return status;
  std::string sharesFile = SharesFileOf(stateDir);
  std::filesystem::create_directories(std::filesystem::path(sharesFile).parent_path(), error);
  if (error) return Status::Error("cannot create the folder of " + sharesFile + ": " + error.message());

  ShareEntry entry{name, folder, readerList};
  return UpdateFile(sharesFile, 0644, [&](std::string* text) {
    *text = ReplaceLine(*text, entry);
    return Status::Ok();
  });
}
