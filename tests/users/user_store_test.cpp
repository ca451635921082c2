// The state's user store: adding, checking, changing and removing users, what it
// refuses, and what lands in its file.
#include "state/user_store.h"

#include "temp_state.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

// Each test drives one UserStore over its own state folder and checks it through the store's calls
// and, where the stored form matters, through the text of host/users. The store is built from the
// state's path, so the state has to be declared first: members are constructed in the order of
// their declaration. Several tests follow a refused call with Verify, Find or a look at the file,
// to show that the refusal left the earlier data as it was.
class UserStoreTest : public ::testing::Test {
 protected:
  TempState state;
  UserStore store{state.path()};
  std::string UsersFile() const { return state.Read("host/users"); }
};

TEST_F(UserStoreTest, AddedUserSignsInWithItsPasswordOnly) {
  ASSERT_TRUE(store.Add("alice", "correct horse", true).ok());
  ASSERT_TRUE(store.Add("bob", "battery staple", false).ok());

  UserRecord user;
  EXPECT_TRUE(store.Verify("alice", "correct horse", &user));
  EXPECT_EQ(user.name, "alice");
  EXPECT_TRUE(user.admin);
  EXPECT_TRUE(store.Verify("bob", "battery staple", &user));
  EXPECT_EQ(user.name, "bob");
  EXPECT_FALSE(user.admin);

  EXPECT_FALSE(store.Verify("alice", "battery staple", nullptr));
  // The password differs only by a space at its end, so this fails if input is trimmed before it
  // is checked.
  EXPECT_FALSE(store.Verify("alice", "correct horse ", nullptr));
  EXPECT_FALSE(store.Verify("alice", "", nullptr));
  EXPECT_FALSE(store.Verify("Alice", "correct horse", nullptr));

  // Marker values: a failed check must leave the caller's record as it was, so the name is still
  // there afterwards.
  user = {"untouched", true};
  EXPECT_FALSE(store.Verify("carol", "correct horse", &user));
  EXPECT_EQ(user.name, "untouched");

  std::vector<UserRecord> users = store.List();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "alice");
  EXPECT_EQ(users[1].name, "bob");
  EXPECT_TRUE(store.Find("bob", &user));
  EXPECT_FALSE(user.admin);
  EXPECT_FALSE(store.Find("carol", &user));
}

TEST_F(UserStoreTest, FileIsPrivateAndHoldsNoPassword) {
  ASSERT_TRUE(store.Add("alice", "s3cret-Passw0rd", true).ok());
  ASSERT_TRUE(store.SetPassword("alice", "n3w-Passw0rd").ok());

  struct stat info;
  ASSERT_EQ(::stat((state.path() + "/host/users").c_str(), &info), 0);
  // The mask drops the file type but keeps the set-id and sticky bits along with the permissions,
  // so the mode must be exactly read and write for the owner.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::string text = UsersFile();
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("n3w"), std::string::npos) << text;
  // rfind with position 0 can match only at the very start. The record opens with the name, then 1
  // for an admin, then the Argon2id hash.
  EXPECT_EQ(text.rfind("alice:1:$argon2id$", 0), 0u) << text;
}

TEST_F(UserStoreTest, RefusesUnsafeNames) {
  // The explicit length 3 keeps the NUL inside "a\0b"; built from the bare literal the string
  // would end at "a", a valid name. The 65 letters are one more than the longest accepted name,
  // which is tried with 64 below.
  const std::string kNames[] = {
      "", "a/b", "/root", "..", "../x", ".hidden", "a:b", "a\nb", std::string("a\0b", 3), std::string(65, 'x'),
  };
  for (const std::string& name : kNames) {
    Status status = store.Add(name, "pw", false);
    EXPECT_FALSE(status.ok()) << "name [" << name << "]";
    EXPECT_NE(status.message().find("user name"), std::string::npos) << status.message();
  }
  EXPECT_TRUE(store.List().empty());
  EXPECT_TRUE(store.Add(std::string(64, 'x'), "pw", false).ok());
  EXPECT_TRUE(store.Add("a.b-c_d", "pw", false).ok());
}

TEST_F(UserStoreTest, RefusesDuplicatesAndEmptyPasswords) {
  ASSERT_TRUE(store.Add("alice", "first", false).ok());
  // The second attempt also asks for another password and the admin role; the check below shows
  // that the first password still holds.
  Status again = store.Add("alice", "second", true);
  EXPECT_FALSE(again.ok());
  EXPECT_NE(again.message().find("exists"), std::string::npos) << again.message();
  EXPECT_TRUE(store.Verify("alice", "first", nullptr));

  EXPECT_FALSE(store.Add("bob", "", false).ok());
  EXPECT_FALSE(store.Find("bob", nullptr));
  EXPECT_FALSE(store.SetPassword("alice", "").ok());
  EXPECT_TRUE(store.Verify("alice", "first", nullptr));
}

TEST_F(UserStoreTest, PasswordChangeAndDeletion) {
  ASSERT_TRUE(store.Add("alice", "old", true).ok());
  ASSERT_TRUE(store.Add("bob", "bobs", false).ok());

  ASSERT_TRUE(store.SetPassword("alice", "new").ok());
  UserRecord user;
  EXPECT_FALSE(store.Verify("alice", "old", nullptr));
  EXPECT_TRUE(store.Verify("alice", "new", &user));
  EXPECT_TRUE(user.admin) << "a password change keeps the role";

  ASSERT_TRUE(store.Delete("alice").ok());
  EXPECT_FALSE(store.Verify("alice", "new", nullptr));
  EXPECT_FALSE(store.Find("alice", nullptr));
  EXPECT_TRUE(store.Verify("bob", "bobs", nullptr));

  // A second deletion fails instead of passing silently, and setting a password for an unknown
  // user must not create that user.
  EXPECT_FALSE(store.Delete("alice").ok());
  EXPECT_FALSE(store.SetPassword("carol", "x").ok());
  EXPECT_FALSE(store.Find("carol", nullptr));
}

TEST_F(UserStoreTest, DamagedFileIsNeverRewritten) {
  ASSERT_TRUE(store.Add("alice", "pw", false).ok());
  std::string damaged = UsersFile() + "this line is not a user\n";
  state.Write("host/users", damaged);

  // Reading still works around the damaged line, but both Add and Delete refuse, since writing the
  // file anew could lose what that line held. The file must stay byte for byte the same.
  EXPECT_TRUE(store.Verify("alice", "pw", nullptr));
  Status status = store.Add("bob", "pw", false);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("line 2"), std::string::npos) << status.message();
  EXPECT_FALSE(store.Delete("alice").ok());
  EXPECT_EQ(UsersFile(), damaged);
}

TEST_F(UserStoreTest, ConcurrentAddsAreAllKept) {
  const int kWriters = 4;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // Every Add has to keep the records the other threads add to the same file; if two worked from
    // the same old contents, the later write would drop the earlier user. The index is captured by
    // value because the loop goes on changing it while the threads run.
    writers.emplace_back([this, i] { EXPECT_TRUE(store.Add("user" + std::to_string(i), "pw", false).ok()); });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(store.List().size(), static_cast<size_t>(kWriters));
  for (int i = 0; i < kWriters; ++i) EXPECT_TRUE(store.Find("user" + std::to_string(i), nullptr)) << i;
}

TEST_F(UserStoreTest, MissingStateFolderIsAnError) {
  // The store does not make missing parent folders: Add reports an error, while Verify and List
  // act as if there were no users.
  UserStore nowhere(state.path() + "/does/not/exist");
  Status status = nowhere.Add("alice", "pw", false);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(nowhere.Verify("alice", "pw", nullptr));
  EXPECT_TRUE(nowhere.List().empty());
}

}  // namespace
