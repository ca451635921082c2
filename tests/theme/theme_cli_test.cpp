// The `theme` subcommand as an administrator runs it, and the recording of
// `cgi`: a look exported on one state and imported on a fresh one, the shape
// of `list --json`, and many CGI requests recording at once.
#include "cgi_program.h"
#include "module_fixture.h"
#include "parse_json.h"
#include "run_program.h"
#include "temp_state.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kImage = "VEXO.Core.Theme.Image";

// Each helper takes the state folder as an argument rather than keeping one, so a test can work on
// two states at once. Call and List go through Run and parse its standard output, so their checks
// cover the program from command line to printed JSON.
class ThemeCliTest : public ::testing::Test {
 protected:
  std::string Program() const {
    // getenv answers null for an unset variable, and a std::string must not be built from null,
    // hence the empty string.
    const char* path = std::getenv("VEXO_WEBAPI");
    return path != nullptr ? path : "";
  }

  // Runs vexo-webapi with `args` and --state `state`.
  ProgramResult Run(const std::string& state, std::vector<std::string> args,
                    const std::string& input = "") const {
    // The program goes first because RunProgram spawns argv[0], and --state goes last, behind the
    // action's own words: {"theme", "list", "--json"} becomes PROGRAM theme list --json --state
    // STATE.
    args.insert(args.begin(), Program());
    args.insert(args.end(), {"--state", state});
    return RunProgram(args, input);
  }
  // A call's answer data; fails the test when the call fails.
  Json::Value Call(const std::string& state, const std::vector<std::string>& words) {
    std::vector<std::string> args = {"call"};
    args.insert(args.end(), words.begin(), words.end());
    ProgramResult run = Run(state, args);
    // EXPECT rather than ASSERT, since a fatal assertion can only return from a void function. A
    // failed call is reported and then still parsed.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return ParseJson(run.out)["data"];
  }
  // Gives the raw bytes on standard output without looking at the exit status, so the comparison
  // made by the caller has to notice a failed get.
  std::string InstalledImage(const std::string& state, const std::string& kind) {
    return Run(state, {"call", kImage, "1", "get", "type=" + kind}).out;
  }
  Json::Value List(const std::string& state) {
    ProgramResult run = Run(state, {"theme", "list", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return ParseJson(run.out);
  }

  // GoogleTest builds a new fixture for each test, so tests share no state. The state folders,
  // pictures and archives of a test lie side by side in here.
  TempState folder;
};

TEST_F(ThemeCliTest, ALookExportedOnOneStateIsTheSameImportedOnAFreshOne) {
  const std::string from = folder.path() + "/from";
  const std::string to = folder.path() + "/to";
  // The two pictures differ in size and seed, so a logo and a background swapped on the way would
  // show in the comparisons below.
  MakeImage(folder.path() + "/logo.png", 60, 40, 21);
  MakeImage(folder.path() + "/background.jpg", 640, 400, 22);
  const std::string logo =
      Call(from, {kImage, "1", "upload", "type=login_logo",
                  "--file", "upload_image=" + folder.path() + "/logo.png"})["filename"].asString();
  const std::string background =
      Call(from, {kImage, "1", "upload", "type=login_background",
                  "--file", "upload_image=" + folder.path() + "/background.jpg"})["filename"].asString();
  // The uploads have to come first, because this set names the pictures by the file names they
  // answered. It gives both pictures, their positions, the title and the colours values of their
  // own, so that the comparison of the two states has something to lose.
  Call(from, {kLogin, "1", "set", "login_title=Carried over", "login_style=dark",
              "weather_info=hidden", "enable_logo_customize=true", "logo_type=history",
              "logo_path=" + logo, "logo_position=left", "enable_background_customize=true",
              "background_type=history", "background_path=" + background,
              "background_position=fit", "background_color=#203040"});

  ProgramResult exported = Run(from, {"theme", "export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The archive is the standard output itself. A std::string keeps its NUL bytes, so the file
  // holds exactly what the program wrote.
  folder.Write("look.tar", exported.out);
  ProgramResult imported = Run(to, {"theme", "import", folder.path() + "/look.tar", "--user", "carol"});
  ASSERT_EQ(imported.status, 0) << imported.err;

  // The two states reached the same look by different numbers of installations, so the sequence
  // numbers are left out of the comparison.
  EXPECT_EQ(WithoutSequenceNumbers(Call(to, {kLogin, "1", "get"})),
            WithoutSequenceNumbers(Call(from, {kLogin, "1", "get"})));
  EXPECT_EQ(InstalledImage(to, "login_logo"), InstalledImage(from, "login_logo"));
  EXPECT_EQ(InstalledImage(to, "login_background"), InstalledImage(from, "login_background"));
  // Ties the logo to the uploaded file: two gets that failed alike would also be equal to each
  // other, but not to the picture.
  EXPECT_EQ(InstalledImage(to, "login_logo"), ReadFile(folder.path() + "/logo.png"));
  // One import brings title, logo and background together and still counts as one snapshot,
  // recorded under the name given with --user. The gets above add none.
  Json::Value snapshots = List(to);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0]["cause"], "import");
  EXPECT_EQ(snapshots[0]["user"], "carol");
}

TEST_F(ThemeCliTest, ListJsonGivesEverySnapshotNewestFirst) {
  const std::string state = folder.path() + "/state";
  // A state nobody has used lists as an empty array. A null would not pass, since jsoncpp compares
  // the types of two values as well.
  EXPECT_EQ(List(state), Json::Value(Json::arrayValue));
  // The sets run one after another, each in its own process, so they get the ids 1, 2 and 3 in the
  // order of the titles.
  for (const char* title : {"One", "Two", "Three"}) {
    Run(state, {"call", "--user", "dana", kLogin, "1", "set", std::string("login_title=") + title});
  }
  Json::Value list = List(state);
  ASSERT_TRUE(list.isArray());
  // Fatal, because the loop below indexes `titles` by the position in the list.
  ASSERT_EQ(list.size(), 3u);
  const std::regex utc("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
  const char* titles[] = {"Three", "Two", "One"};
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // The newest is first: i = 0 expects id 3 and i = 2 expects id 1. Without the cast the
    // difference would be unsigned, and jsoncpp holds an unsigned value to be different from the
    // signed one it parses.
    EXPECT_EQ(list[i]["id"], Json::Value(3 - static_cast<int>(i)));
    EXPECT_TRUE(std::regex_match(list[i]["time"].asString(), utc)) << list[i]["time"];
    EXPECT_EQ(list[i]["user"], "dana");
    EXPECT_EQ(list[i]["login_title"], titles[i]);
  }
  // Snapshot 2 is the second set, hence "Two". Here the title stands under its stored key,
  // custom_login_title, not under the login_title of the list.
  ProgramResult shown = Run(state, {"theme", "show", "2"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(ParseJson(shown.out)["keys"]["custom_login_title"], "Two");
}

TEST_F(ThemeCliTest, FailuresExitNonZeroAndSayWhy) {
  const std::string state = folder.path() + "/state";
  // Records snapshot 1, the only one, so that 9 is an id that does not exist.
  Run(state, {"call", kLogin, "1", "set", "login_title=Only"});
  folder.Write("not-a-look.tar", "no archive at all");
  // Status 2 is for a missing argument or an unknown action, status 1 for an argument that was
  // given but cannot be used, such as "one" for an id.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } kCases[] = {
      {{"theme", "restore", "9"}, 1, "no snapshot 9"},
      {{"theme", "show", "9"}, 1, "no snapshot 9"},
      {{"theme", "import", folder.path() + "/not-a-look.tar"}, 1, "no whole tar archive"},
      {{"theme", "restore", "one"}, 1, "not \"one\""},
      {{"theme", "undo"}, 2, "say which"},
      {{"theme", "import"}, 2, "usage of import"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    ProgramResult run = Run(state, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Still only the snapshot of the set at the top: no failed action has recorded one.
  EXPECT_EQ(List(state).size(), 1u);
}

TEST_F(ThemeCliTest, ConcurrentCgiSetsEachRecordOneSnapshotAndTheStoreStaysWhole) {
  const std::string state = folder.path() + "/state";
  ASSERT_EQ(Run(state, {"init"}).status, 0);
  // The CGI requests below are made as this user, so the account has to exist before they start.
  ASSERT_EQ(Run(state, {"user", "add", "admin", "--admin", "--password-stdin"}, "pw\n").status, 0);
  MakeImage(folder.path() + "/background.png", 200, 120, 31);
  const std::string background =
      Call(state, {kImage, "1", "upload", "type=login_background",
                   "--file", "upload_image=" + folder.path() + "/background.png"})["filename"].asString();
  // Makes the first snapshot, with a background, before any thread runs. The requests change only
  // the title, so every snapshot has the same picture.
  Call(state, {kLogin, "1", "set", "enable_background_customize=true", "background_type=history",
               "background_path=" + background});

  constexpr int kRequests = 8;
  // Sized before the threads start: each thread writes its own element, so nothing is reallocated
  // and no lock is needed.
  std::vector<CgiAnswer> answers(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    // `i` is captured by value because the loop goes on changing it. The references stay valid, as
    // all threads are joined within this test.
    threads.emplace_back([&, i] {
      CgiRequest request;
      request.method = "POST";
      request.query = CgiQuery(kLogin, "set");
      request.contentType = "application/x-www-form-urlencoded";
      request.body = "login_title=Title" + std::to_string(i) + "&enable_background_customize=true";
      request.user = "admin";
      request.csrfToken = "theme-test";
      answers[i] = RunCgi(state, request);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const CgiAnswer& answer : answers) EXPECT_TRUE(ParseJson(answer.body)["success"].asBool()) << answer.body << answer.log;

  Json::Value list = List(state);
  // Eight requests and the set before them make nine. Fewer would mean that one recording had
  // overwritten another.
  ASSERT_EQ(list.size(), static_cast<Json::ArrayIndex>(kRequests + 1));
  std::set<int> ids;
  for (const Json::Value& item : list) ids.insert(item["id"].asInt());
  // The set drops duplicates, so equal sizes mean that no id was given twice. With 9 as the
  // highest, nine different ids counted from 1 leave no gap.
  EXPECT_EQ(ids.size(), list.size());
  EXPECT_EQ(*ids.rbegin(), kRequests + 1);
  // Every blob the index names is there with its bytes, and nothing else is.
  const std::string blobs = state + "/host/theme/blobs";
  const std::string sha = list[0]["images"]["background"]["sha256"].asString();
  // A blob is named by the hash of its content. TreeOf hashes the bytes it finds, so the expected
  // line matches only if they belong to the name, and a second file in the folder would make the
  // trees differ.
  std::map<std::string, std::string> expected = {
      {sha, std::to_string(ReadFile(blobs + "/" + sha).size()) + " bytes " + sha}};
  EXPECT_EQ(TreeOf(blobs), expected);
  EXPECT_EQ(Sha256Hex(ReadFile(blobs + "/" + sha)), sha);
  for (const Json::Value& item : list) EXPECT_EQ(item["images"]["background"]["sha256"], sha);
}

}  // namespace
