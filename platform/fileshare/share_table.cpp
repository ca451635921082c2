// Reading the shares file: NAME<TAB>FOLDER<TAB>READERS, one share a line.
#include "share_table.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace {

std::string Trim(const std::string& text) {
  // The "\r" is there for files with CRLF line ends: getline strips only the "\n".
  const char* space = " \t\r";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// For "docs\t/srv/docs\tann" the tabs are at 4 and 14, so the folder is the 14 - 4 - 1 = 9
// characters from 5. The fields are stored before they are checked, so `entry` may be changed even
// when the result is false.
bool ParseShareLine(const std::string& line, ShareEntry& entry) {
  size_t firstTab = line.find('\t');
  if (firstTab == std::string::npos) return false;
  size_t secondTab = line.find('\t', firstTab + 1);
  if (secondTab == std::string::npos) return false;
  entry.name = line.substr(0, firstTab);
  entry.folder = line.substr(firstTab + 1, secondTab - firstTab - 1);
  entry.readers = Trim(line.substr(secondTab + 1));
  return !entry.name.empty() && !entry.folder.empty() && entry.folder[0] == '/';
}

std::string ShareLine(const ShareEntry& entry) {
  return entry.name + "\t" + entry.folder + "\t" + entry.readers;
}

namespace {

// Calls `visit` with each well-formed line of the shares file at `path`, in
// order, until it returns true.
template <typename Visit>
void EachShare(const std::string& path, Visit visit) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    ShareEntry entry;
    if (ParseShareLine(line, entry) && visit(std::move(entry))) return;
  }
}

}  // namespace

std::vector<ShareEntry> ReadShares(const std::string& path) {
  std::vector<ShareEntry> shares;
  EachShare(path, [&](ShareEntry entry) {
    shares.push_back(std::move(entry));
    return false;
  });
  return shares;
}

bool FindShare(const std::string& path, const std::string& name, ShareEntry& entry) {
  bool found = false;
  EachShare(path, [&](ShareEntry candidate) {
    found = candidate.name == name;
    if (found) entry = std::move(candidate);
    return found;
  });
  return found;
}

bool MayRead(const ShareEntry& entry, const std::string& user) {
  // Refused before "*" is looked at, and because an empty item in a list such as "ann,,bob" would
  // otherwise equal the empty name.
  if (user.empty()) return false;
  if (entry.readers == "*") return true;
  std::istringstream readers(entry.readers);
  std::string reader;
  while (std::getline(readers, reader, ',')) {
    // Blanks around each name are dropped, so "ann, bob" admits "bob".
    if (Trim(reader) == user) return true;
  }
  return false;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  // The root already ends in its separator, so the boundary test below would fail for "/srv",
  // where path[1] is 's'.
  if (folder == "/") return true;
  if (path.compare(0, folder.size(), folder) != 0) return false;
  // With the folder "/srv/docs", "/srv/docs/a" passes, but "/srv/docs2" has '2' at index 9 and
  // does not. A path shorter than the folder has already failed the comparison.
  return path.size() == folder.size() || path[folder.size()] == '/';
}
