// The settings file's reader and writer against a model of the file format
// written from its contract in qlibc.h. An input is a key line, a value line
// (%XX escapes allowed) and the file's bytes before the write; a "+" before
// the key puts 64 KiB of comment lines in front of those bytes, so that the
// reader takes its road for large files. After
// QLIBCFileSetKeyValue:
// - the key reads back as exactly the value written, and cut to any smaller buffer;
// - every other key reads as it did before, none appears and none hides;
// - every line that did not hold the key is kept byte for byte and in order;
//   exactly one line holds the key, where its first line was or at the end;
// - the file keeps its mode and no temporary copy is left beside it;
// - a refused key changes nothing.
// The reader is also held to the model on both files, for every key they hold.
#include "fuzz_harness.h"
#include "fuzz_input.h"
#include "fuzz_scratch.h"
#include "qlibc.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

std::string gBefore;  // the file as it was, for reading the old values
std::string gAfter;   // the file that is written
std::string gFolder;

bool IsModelKey(const std::string& key) {
  if (key.empty() || key.size() > 255) return false;
  for (char c : key) {
    bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// The value `line` holds for `key`: it starts with the key and "=", with any
// spaces and tabs around the "="; a quoted value ends at its first quote not
// escaped by "\", and only blanks and CR may follow; an unquoted value is the
// rest of the line less a final CR.
std::optional<std::string> ModelLineValue(const std::string& line, const std::string& key) {
  if (line.compare(0, key.size(), key) != 0) return std::nullopt;
  size_t equals = line.find_first_not_of(" \t", key.size());
  if (equals == std::string::npos || line[equals] != '=') return std::nullopt;
  size_t start = line.find_first_not_of(" \t", equals + 1);
  std::string rest = start == std::string::npos ? "" : line.substr(start);
  if (rest.empty() || rest[0] != '"') {
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    return rest;
  }
  std::string value;
  size_t i = 1;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    if (rest[i] != '\\') {
      value.push_back(rest[i]);
      continue;
    }
    if (++i == rest.size()) return std::nullopt;
    char c = rest[i];
    if (c == 'n') {
      value.push_back('\n');
    } else if (c == 'r') {
      value.push_back('\r');
    } else if (c == 't') {
      value.push_back('\t');
    } else if (c == 'x' && i + 2 < rest.size() && HexDigitValue(rest[i + 1]) >= 0 &&
               HexDigitValue(rest[i + 2]) >= 0) {
      value.push_back(static_cast<char>(HexDigitValue(rest[i + 1]) * 16 + HexDigitValue(rest[i + 2])));
      i += 2;
    } else {
      value.push_back(c);
    }
  }
  if (i == rest.size()) return std::nullopt;
  for (++i; i < rest.size(); ++i) {
    if (rest[i] != ' ' && rest[i] != '\t' && rest[i] != '\r') return std::nullopt;
  }
  return value;
}

// The first line's value for `key`, as a C caller sees it (up to a NUL).
std::optional<std::string> ModelValue(const std::vector<std::string>& lines,
                                      const std::string& key) {
  for (const std::string& line : lines) {
    if (std::optional<std::string> value = ModelLineValue(line, key)) {
      return value->substr(0, value->find('\0'));
    }
  }
  return std::nullopt;
}

// The lines of a file, a final empty part (after the last newline) left out.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines = SplitLines(bytes);
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::optional<std::string> Read(const std::string& file, const std::string& key, size_t size) {
  std::vector<char> buffer(size, '\x7f');
  int found = QLIBCFileGetKeyValue(file.c_str(), key.c_str(), buffer.data(),
                                   static_cast<int>(size), 0);
  FUZZ_CHECK(found == 0 || found == 1, "read of %s gave %d", key.c_str(), found);
  if (found == 0) return std::nullopt;
  FUZZ_CHECK(memchr(buffer.data(), '\0', size) != nullptr, "no NUL in the value of %s",
             key.c_str());
  return std::string(buffer.data());
}

void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  FUZZ_CHECK(out.good(), "cannot write %s", path.c_str());
}

std::set<std::string> FolderNames() {
  std::set<std::string> names;
  DIR* dir = opendir(gFolder.c_str());
  while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) names.insert(entry->d_name);
  if (dir != nullptr) closedir(dir);
  return names;
}

// Every key that some line of either file starts, plus the one written.
std::set<std::string> KeysOf(const std::vector<std::string>& before,
                             const std::vector<std::string>& after, const std::string& key) {
  std::set<std::string> keys{key};
  for (const auto* lines : {&before, &after}) {
    for (const std::string& line : *lines) {
      std::string candidate = line.substr(0, line.find('='));
      if (candidate.size() < line.size() && IsModelKey(candidate)) keys.insert(candidate);
    }
  }
  return keys;
}

// The lines after the write are the lines before, with the key's first line
// replaced by one holding the new value (or such a line appended) and the
// key's later lines gone.
void CheckLines(const std::vector<std::string>& before, const std::vector<std::string>& after,
                const std::string& key, const std::string& value) {
  std::vector<std::string> kept;
  size_t keyAt = std::string::npos;
  for (const std::string& line : before) {
    if (!ModelLineValue(line, key)) {
      kept.push_back(line);
    } else if (keyAt == std::string::npos) {
      keyAt = kept.size();
      kept.push_back(std::string());
    }
  }
  if (keyAt == std::string::npos) {
    keyAt = kept.size();
    kept.push_back(std::string());
  }
  FUZZ_CHECK(after.size() == kept.size(), "%zu lines after the write, %zu expected",
             after.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    std::optional<std::string> held = ModelLineValue(after[i], key);
    if (i == keyAt) {
      FUZZ_CHECK(held && *held == value, "line %zu should hold the new value: [%s]", i,
                 after[i].c_str());
    } else {
      FUZZ_CHECK(!held, "line %zu holds the key a second time: [%s]", i, after[i].c_str());
      FUZZ_CHECK(after[i] == kept[i], "line %zu changed: [%s] became [%s]", i, kept[i].c_str(),
                 after[i].c_str());
    }
  }
}

// Comment lines, more than the reader's buffer for small files holds.
const std::string& LargeFilePadding() {
  static const std::string padding = [] {
    std::string lines;
    while (lines.size() <= 64 * 1024) lines += "# a comment line that holds no key at all\n";
    return lines;
  }();
  return padding;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = MakeFuzzScratch("vexo-fuzz-settings-");
  gBefore = gFolder + "/before.conf";
  gAfter = gFolder + "/settings.conf";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  // Both reach the library as C strings, so they end at a NUL.
  std::string key = TakeLine(&text);
  key = key.substr(0, key.find('\0'));
  std::string value = PercentDecode(TakeLine(&text));
  value = value.substr(0, value.find('\0'));
  if (key.compare(0, 1, "+") == 0) {
    key.erase(0, 1);
    text.insert(0, LargeFilePadding());
  }
  const std::string& bytesBefore = text;
  PutFile(gBefore, bytesBefore);
  PutFile(gAfter, bytesBefore);
  chmod(gAfter.c_str(), 0640);
  const std::set<std::string> namesBefore = FolderNames();

  int written = QLIBCFileSetKeyValue(gAfter.c_str(), key.c_str(), value.c_str());
  const std::string bytesAfter = ReadFileBytes(gAfter);
  if (!IsModelKey(key)) {
    FUZZ_CHECK(written < 0, "the key [%s] was accepted", key.c_str());
    FUZZ_CHECK(bytesAfter == bytesBefore, "a refused write changed the file");
    return 0;
  }
  FUZZ_CHECK(written == 0, "writing [%s] failed: %d", key.c_str(), written);
  struct stat info {};
  FUZZ_CHECK(stat(gAfter.c_str(), &info) == 0 && (info.st_mode & 07777) == 0640,
             "the file's mode is now %o", info.st_mode & 07777);
  std::set<std::string> namesAfter = namesBefore;
  namesAfter.insert("settings.conf.lock");
  FUZZ_CHECK(FolderNames() == namesAfter, "files were left beside the settings file");

  const std::vector<std::string> linesBefore = LinesOf(bytesBefore);
  const std::vector<std::string> linesAfter = LinesOf(bytesAfter);
  CheckLines(linesBefore, linesAfter, key, value);

  const size_t whole = bytesBefore.size() + bytesAfter.size() + 1;
  for (const std::string& other : KeysOf(linesBefore, linesAfter, key)) {
    std::optional<std::string> before = Read(gBefore, other, whole);
    std::optional<std::string> after = Read(gAfter, other, whole);
    FUZZ_CHECK(before == ModelValue(linesBefore, other), "the reader and the model differ on %s",
               other.c_str());
    FUZZ_CHECK(after == ModelValue(linesAfter, other), "the reader and the model differ on %s",
               other.c_str());
    if (other != key) {
      FUZZ_CHECK(before == after, "writing %s changed %s", key.c_str(), other.c_str());
    }
  }
  FUZZ_CHECK(Read(gAfter, key, whole) == value, "%s does not read back", key.c_str());
  for (size_t cut : {size_t{1}, value.size() / 2 + 1, value.size()}) {
    if (cut == 0) continue;
    FUZZ_CHECK(Read(gAfter, key, cut) == value.substr(0, cut - 1),
               "%s cut to %zu bytes reads wrong", key.c_str(), cut);
  }
  return 0;
}
