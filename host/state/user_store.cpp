// The state's user file: one user a line, "NAME:ADMIN:HASH" with ADMIN "1" or "0"
// and HASH an argon2id string from crypto_pwhash_str. Every change goes through
// UpdateFile, so a reader sees the old file or the new one and two writers never
// lose each other's change.
#include "state/user_store.h"

#include "base/file_update.h"
#include "preference_dir.h"

#include <sodium.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// One user as the file holds it. The hash stays in here: List and Verify hand out only the name
// and the admin flag.
struct Line {
  std::string name;
  bool admin = false;
  std::string hash;
};

bool SodiumReady() {
  // sodium_init gives a negative number on failure and 1 when it was already done, so >= 0 covers
  // both good cases. The result is kept for the life of the process, a failure too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

Status HashPassword(const std::string& password, std::string* hash) {
  if (password.empty()) return Status::Error("empty password: give a password of at least one character");
  if (!SodiumReady()) return Status::Error("libsodium could not be initialised");
  char out[crypto_pwhash_STRBYTES];
  // The string holds the random salt and the cost limits next to the hash, so verifying needs
  // nothing else. Hashing one password twice gives two different strings, and older hashes still
  // verify if the limits here change.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return Status::Error("hashing the password ran out of memory: free some memory and retry");
  }
  *hash = out;
  return Status::Ok();
}

// A hash of a random password that no one knows, made once, so that checking an
// unknown name costs one verification like checking a known one.
const std::string& DummyHash() {
  static const std::string hash = [] {
    unsigned char secret[32];
    randombytes_buf(secret, sizeof secret);
    std::string password(reinterpret_cast<char*>(secret), sizeof secret);
    std::string out;
    // Left empty when hashing fails; Verify then refuses without a verification.
    if (!HashPassword(password, &out).ok()) out.clear();
    sodium_memzero(&password[0], password.size());
    return out;
  }();
  return hash;
}

// Cuts at the first two colons, and later ones stay in the hash. "ann:1:XYZ" gives ann, an
// administrator, with hash XYZ; an empty name, another flag or an empty hash is refused. `line`
// may be partly filled when this returns false.
bool ParseLine(const std::string& text, Line* line) {
  size_t first = text.find(':');
  if (first == std::string::npos || first == 0) return false;
  size_t second = text.find(':', first + 1);
  if (second == std::string::npos) return false;
  std::string flag = text.substr(first + 1, second - first - 1);
  if (flag != "0" && flag != "1") return false;
  line->name = text.substr(0, first);
  line->admin = flag == "1";
  line->hash = text.substr(second + 1);
  return !line->hash.empty();
}

// Splits the file's text into users. `strict` refuses a line that is not a user,
// so that rewriting the file never drops one silently.
Status ParseLines(const std::string& path, const std::string& data, bool strict, std::vector<Line>* lines) {
  lines->clear();
  size_t start = 0;
  for (int number = 1; start < data.size(); ++number) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string text = data.substr(start, end - start);
    start = end + 1;
    Line line;
    // Blank lines pass even when strict, but they count in `number`, so an error names the line an
    // editor shows. A rewrite drops them.
    if (text.empty()) continue;
    if (ParseLine(text, &line)) {
      lines->push_back(line);
    } else if (strict) {
      return Status::Error(path + " line " + std::to_string(number) +
                           " is not NAME:0|1:HASH: mend or remove that line");
    }
  }
  return Status::Ok();
}

Status ReadLines(const std::string& path, std::vector<Line>* lines) {
  std::string data;
  Status status = ReadWholeFile(path, &data);
  // Not strict: a broken line hides only its own user, and the others can still be read.
  if (status.ok()) status = ParseLines(path, data, false, lines);
  return status;
}

std::string Serialise(const std::vector<Line>& lines) {
  std::string data;
  // Nothing is escaped, so the fields must be free of separators. CheckName sees to that for
  // names.
  for (const Line& line : lines) data += line.name + ":" + (line.admin ? "1" : "0") + ":" + line.hash + "\n";
  return data;
}

// Reads the store under its lock, lets `change` edit the users, and writes them
// back when it succeeds. Makes the store's folder when it is missing.
template <typename Change>
Status Modify(const std::string& path, Change change) {
  // `path` ends in "/host/users", so this is the host folder. mkdir makes just that one level,
  // which is why a missing state folder ends in the error below.
  std::string dir = path.substr(0, path.rfind('/'));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Status::Error("cannot create " + dir + ": " + std::strerror(errno) +
                         " (is the state folder there? make it with `vexo-webapi init`)");
  }
  return UpdateFile(path, 0600, [&](std::string* text) {
    std::vector<Line> lines;
    // Parsed from the text that UpdateFile hands over, so a check in `change`, such as Add's for a
    // taken name, and the edit after it work on the same content.
    Status status = ParseLines(path, *text, true, &lines);
    if (status.ok()) status = change(&lines);
    if (status.ok()) *text = Serialise(lines);
    return status;
  });
}

// When a name is listed twice the first line wins, for Verify, Delete and SetPassword alike.
std::vector<Line>::iterator FindLine(std::vector<Line>* lines, const std::string& name) {
  for (auto it = lines->begin(); it != lines->end(); ++it) {
    if (it->name == name) return it;
  }
  return lines->end();
}

Status NoSuchUser(const std::string& name) {
  return Status::Error("no user \"" + name + "\": add it first with `vexo-webapi user add " + name + "`");
}

}  // namespace

Status UserStore::CheckName(const std::string& name) {
  // A colon would shift the fields: the name "ann:1" would be written as "ann:1:0:HASH" and read
  // back as the administrator ann. A line break would start another user's line.
  if (ImageSelectorUtils::IsSafeUserName(name) && name.find_first_of(":\n") == std::string::npos) {
    return Status::Ok();
  }
  return Status::Error("invalid user name \"" + name +
                       "\": use 1 to 64 bytes without \"/\", \":\" or a line break, not starting with \".\"");
}

UserStore::UserStore(std::string stateDir) {
  while (stateDir.size() > 1 && stateDir.back() == '/') stateDir.pop_back();
  // The root state becomes an empty prefix, so the path is "/host/users" and not "//host/users".
  path_ = (stateDir == "/" ? "" : stateDir) + "/host/users";
}

Status UserStore::Add(const std::string& name, const std::string& password, bool admin) {
  Status status = CheckName(name);
  std::string hash;
  // Hashed before Modify because argon2id is slow on purpose, and other writers would wait for the
  // lock meanwhile.
  if (status.ok()) status = HashPassword(password, &hash);
  if (!status.ok()) return status;
  return Modify(path_, [&](std::vector<Line>* lines) {
    if (FindLine(lines, name) != lines->end()) {
      return Status::Error("user \"" + name + "\" exists already: change its password with "
                           "`vexo-webapi user passwd " + name + "`");
    }
    lines->push_back({name, admin, hash});
    return Status::Ok();
  });
}

// The name isn't put through CheckName, so a user whose name Add would refuse can still be removed
// from the file.
Status UserStore::Delete(const std::string& name) {
  return Modify(path_, [&](std::vector<Line>* lines) {
    auto it = FindLine(lines, name);
    if (it == lines->end()) return NoSuchUser(name);
    lines->erase(it);
    return Status::Ok();
  });
}

Status UserStore::SetPassword(const std::string& name, const std::string& password) {
  std::string hash;
  Status status = HashPassword(password, &hash);
  if (!status.ok()) return status;
  return Modify(path_, [&](std::vector<Line>* lines) {
    auto it = FindLine(lines, name);
    if (it == lines->end()) return NoSuchUser(name);
    // Only the hash changes; the admin flag and the place in the file stay.
    it->hash = hash;
    return Status::Ok();
  });
}

bool UserStore::Verify(const std::string& name, const std::string& password, UserRecord* user) const {
  if (!SodiumReady()) return false;
  // Fetched before the lookup, so that the cost of making it falls on the first call whatever the
  // name is, and not just on an unknown one.
  const std::string& dummy = DummyHash();
  std::vector<Line> lines;
  bool found = ReadLines(path_, &lines).ok();
  // A file that can't be read is treated like an unknown name.
  auto it = found ? FindLine(&lines, name) : lines.end();
  found = it != lines.end();
  const std::string& hash = found ? it->hash : dummy;
  // ParseLine refuses empty hashes, so an empty one here can only be the dummy that could not be
  // made.
  if (hash.empty()) return false;
  bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  // `found` is looked at only after the verification, which keeps the time alike for both cases.
  // It is still needed, as a match with the dummy must not count.
  if (!found || !match) return false;
  if (user != nullptr) *user = {it->name, it->admin};
  return true;
}

bool UserStore::Find(const std::string& name, UserRecord* user) const {
  // Reads the whole file on each call. `user` is left as it was when the name isn't found.
  for (const UserRecord& record : List()) {
    if (record.name == name) {
      if (user != nullptr) *user = record;
      return true;
    }
  }
  return false;
}

std::vector<UserRecord> UserStore::List() const {
  std::vector<Line> lines;
  // The status is dropped: an unreadable file gives an empty list, just like a store without
  // users.
  ReadLines(path_, &lines);
  std::vector<UserRecord> users;
  for (const Line& line : lines) users.push_back({line.name, line.admin});
  return users;
}
