// The users of a state: names, whether each is an administrator, and argon2id
// password hashes (libsodium), kept in STATE/host/users (mode 0600), one user a
// line. No password is ever stored or shown in the clear.
#pragma once

#include "base/status.h"

#include <string>
#include <vector>

struct UserRecord {
  std::string name;
  bool admin = false;
};

class UserStore {
 public:
  explicit UserStore(std::string stateDir);

  // Ok for a name that Add accepts: one that IsSafeUserName accepts, without ":"
  // or a line break; else what is wrong with it.
  static Status CheckName(const std::string& name);

  // Adds a user; refuses a name that IsSafeUserName refuses, an existing name and
  // an empty password.
  Status Add(const std::string& name, const std::string& password, bool admin);
  Status Delete(const std::string& name);
  Status SetPassword(const std::string& name, const std::string& password);

  // True when `name` exists and `password` matches its hash; fills `user` then.
  // Takes about as long for an unknown name as for a known one.
  bool Verify(const std::string& name, const std::string& password, UserRecord* user) const;
  // The user, when it exists.
  bool Find(const std::string& name, UserRecord* user) const;
  std::vector<UserRecord> List() const;

 private:
  std::string path_;
};
