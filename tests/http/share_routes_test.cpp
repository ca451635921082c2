// The share browser over HTTP: each signed-in user sees the shares they may
// read and nothing else, nobody signed in gets 401, a path that leaves a share
// gets the very answer of a missing one without echoing it, thumbnails are
// made by the workers, and /api cannot reach the host calls behind the routes.
#include "run_program.h"
#include "serve_process.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <vips/vips8>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A request's target with `path` as its query parameter, encoded.
std::string Target(const std::string& route, const std::string& path) {
  // The encoding covers the "%" as well as the "/": "/Public/%2e%2e" is sent as
  // "%2FPublic%2F%252e%252e", so one decoding gives back the path exactly as the test wrote it,
  // and not "..".
  return route + "?path=" + httplib::detail::encode_query_param(path);
}

// The suite fills one state once, and after signing in its tests only send GET requests, so they
// do not depend on each other's order.
class ShareRoutesTest : public SharedServerTest<ShareRoutesTest> {
 protected:
  // The server comes first because the state folder is its own. `share add` must succeed before
  // the files are written, since WriteBytes makes no folders and Team's has to exist by then. Team
  // is allowed to alice alone, which makes every answer about it differ by user.
  static void SetUpTestSuite() {
    StartServer();
    const char* program = std::getenv("VEXO_WEBAPI");
    ProgramResult added = RunProgram({program, "share", "add", "Team", "--allow", "alice",
                                      "--state", server_->state()});
    ASSERT_EQ(added.status, 0) << added.err;
    const std::string shares = server_->state() + "/shares";
    WriteBytes(shares + "/Team/team.png", PngBytes(64, 48));
    // Twice the size of the expected thumbnail each way, so that the test sees a real reduction.
    WriteBytes(shares + "/Public/plain.png", PngBytes(640, 480));
    // Only the name says it is an image, so the thumbnail has to fail on the content (422) and not
    // on a missing file.
    WriteBytes(shares + "/Public/fake.jpg", "a page of text, not a picture\n");
    // The links stand in a share that carol may read but lead to a file she may not, to a folder
    // she may not, and out of the state altogether.
    fs::create_symlink(shares + "/Team/team.png", shares + "/Public/team-link.png");
    fs::create_symlink(shares + "/Team", shares + "/Public/team-folder");
    fs::create_symlink("/etc/passwd", shares + "/Public/passwd.png");
  }
  // Static because SetUpTestSuite calls it without a test object. A failed ASSERT_NE records the
  // failure and leaves this function only, not its caller.
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
};

// The names are joined in the order of the answer, so "Public Team" checks the order too. A status
// other than 200 is returned as text, which lets "401" be compared like a list of names. No answer
// at all gives "" but has already failed the EXPECT_TRUE.
std::string ShareNames(Session* session) {
  httplib::Result result = session->Get("/host/shares");
  EXPECT_TRUE(result);
  if (!result || result->status != 200) return result ? std::to_string(result->status) : "";
  const Json::Value answer = ParseJson(result->body);
  std::string names;
  for (const Json::Value& share : answer["data"]["shares"]) {
    names += (names.empty() ? "" : " ") + share["name"].asString();
  }
  return names;
}

TEST_F(ShareRoutesTest, EachUserSeesTheSharesTheyMayReadAndNobodyNone) {
  Session admin(*server_, "admin");
  Session alice(*server_, "alice");
  Session carol(*server_, "carol");
  Session nobody(*server_, "");
  EXPECT_EQ(ShareNames(&alice), "Public Team");
  EXPECT_EQ(ShareNames(&carol), "Public");
  EXPECT_EQ(ShareNames(&admin), "Public") << "an administrator reads only the shares allowed";
  EXPECT_EQ(ShareNames(&nobody), "401");

  struct Case {
    Session* session;
    std::string target;
    int status;
  };
  // The same targets are asked by different users, so 200 against 404 can come only from who asks.
  // A forbidden share is expected to be 404, not 403, which would reveal that it exists. The 401
  // cases use Public, which carol can read, so only the missing sign-in explains them.
  const std::vector<Case> cases = {
      {&alice, Target("/host/shares/folder", "/Team"), 200},
      {&alice, Target("/host/shares/image", "/Team/team.png"), 200},
      {&alice, Target("/host/shares/thumbnail", "/Team/team.png"), 200},
      {&carol, Target("/host/shares/folder", "/Team"), 404},
      {&carol, Target("/host/shares/image", "/Team/team.png"), 404},
      {&carol, Target("/host/shares/thumbnail", "/Team/team.png"), 404},
      {&carol, Target("/host/shares/folder", "/Public"), 200},
      {&nobody, Target("/host/shares/folder", "/Public"), 401},
      {&nobody, Target("/host/shares/image", "/Public/plain.png"), 401},
      {&nobody, Target("/host/shares/thumbnail", "/Public/plain.png"), 401},
      {&carol, Target("/host/shares/thumbnail", "/Public/fake.jpg"), 422},
      {&carol, "/host/shares/nothing", 404},
      // Behind the routes are host calls, which no module call reaches.
      {&alice, ApiTarget("VEXO.Host.Shares", "folder", "&path=/Team"), 404},
      {&alice, ApiTarget("VEXO.Host.Shares", "shares"), 404},
  };
  for (const Case& c : cases) {
    httplib::Result result = c.session->Get(c.target);
    // A Result without a response must not be dereferenced, so this has to stop the test before
    // the status is read.
    ASSERT_TRUE(result) << c.target;
    EXPECT_EQ(result->status, c.status) << c.target << ": " << result->body;
  }
}

TEST_F(ShareRoutesTest, AFolderListsItsImagesAndTheImagesComeWhole) {
  Session carol(*server_, "carol");
  httplib::Result folder = carol.Get(Target("/host/shares/folder", "/Public"));
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->status, 200) << folder->body;
  // A copy of the "data" member, since the parsed answer it comes from ends with this statement.
  const Json::Value data = ParseJson(folder->body)["data"];
  EXPECT_EQ(data["path"], "/Public");
  EXPECT_EQ(data["more"], false);
  std::vector<std::string> images;
  for (const Json::Value& image : data["images"]) images.push_back(image["name"].asString());
  // The links to another share and out of the state are not offered.
  for (const char* name : {"team-link.png", "passwd.png"}) {
    EXPECT_EQ(std::count(images.begin(), images.end(), name), 0) << name;
  }
  EXPECT_EQ(std::count(images.begin(), images.end(), "plain.png"), 1);
  // The one folder this suite adds to Public is the link team-folder, so an empty list shows that
  // links to folders are left out as well.
  EXPECT_TRUE(data["folders"].empty()) << data["folders"];

  httplib::Result image = carol.Get(Target("/host/shares/image", "/Public/plain.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
  // Compares with a second encoding, so PngBytes must give the same bytes each time for one size.
  EXPECT_EQ(image->body, PngBytes(640, 480));
  EXPECT_EQ(image->get_header_value("X-Content-Type-Options"), "nosniff");

  httplib::Result thumbnail = carol.Get(Target("/host/shares/thumbnail", "/Public/plain.png"));
  ASSERT_TRUE(thumbnail);
  ASSERT_EQ(thumbnail->status, 200) << thumbnail->body;
  // Asked for without a version, the thumbnail has to be checked again on each use, because the
  // picture behind the path may change.
  EXPECT_EQ(thumbnail->get_header_value("Cache-Control"), "no-cache");
  // With the listing's version in its address, the browser may keep it.
  std::string version;
  for (const Json::Value& item : data["images"]) {
    if (item["name"] == "plain.png") version = item["version"].asString();
  }
  // An empty version means the listing had no plain.png or gave it none, and the request below
  // would then prove nothing about caching.
  ASSERT_NE(version, "");
  httplib::Result kept = carol.Get(Target("/host/shares/thumbnail", "/Public/plain.png") +
                                   "&seq=" + httplib::detail::encode_query_param(version));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 200);
  // The version is part of the address, so a changed picture gets a new address and the old answer
  // can be kept for a day (24 * 3600 s). "private" keeps it out of caches shared between users.
  EXPECT_EQ(kept->get_header_value("Cache-Control"), "private, max-age=86400");
  EXPECT_EQ(kept->body, thumbnail->body);
  EXPECT_EQ(thumbnail->get_header_value("Content-Type"), "image/png");
  // libvips reads from the given memory without copying it, so `thumbnail` has to outlive `small`.
  vips::VImage small = vips::VImage::new_from_buffer(thumbnail->body.data(),
                                                     thumbnail->body.size(), "");
  // 640x480 halved to 320x240: the 4:3 shape is kept.
  EXPECT_EQ(small.width(), 320);
  EXPECT_EQ(small.height(), 240);
}

TEST_F(ShareRoutesTest, APathOutOfAShareGetsTheAnswerOfAMissingOneAndIsNotEchoed) {
  Session carol(*server_, "carol");
  // Among these are a plain "..", links to a file, through a folder and out of the state, a ".."
  // still encoded after one decoding, a path without its first "/", and the real host path of a
  // picture that carol may read by its share path.
  const std::vector<std::string> escaping = {
      "/Public/../Team/team.png", "/Public/team-link.png", "/Public/passwd.png",
      "/Public/team-folder/team.png", "/etc/passwd", "/Public/%2e%2e/Team/team.png",
      "Public/plain.png", server_->state() + "/shares/Public/plain.png",
  };
  for (const char* route : {"/host/shares/folder", "/host/shares/image", "/host/shares/thumbnail"}) {
    // The reference is fetched for each route, since the routes may word a missing file
    // differently.
    httplib::Result missing = carol.Get(Target(route, "/Public/missing-file.png"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404) << route;
    EXPECT_EQ(missing->body.find("missing-file"), std::string::npos) << missing->body;
    for (const std::string& path : escaping) {
      httplib::Result result = carol.Get(Target(route, path));
      ASSERT_TRUE(result) << route << " " << path;
      EXPECT_EQ(result->status, 404) << route << " " << path;
      // The same body as well as the same status: any difference would tell the client that
      // something is there.
      EXPECT_EQ(result->body, missing->body) << route << " " << path;
      EXPECT_EQ(result->body.find("Public"), std::string::npos) << result->body;
    }
  }
  // A folder out of the share is refused as a missing folder is.
  httplib::Result missing = carol.Get(Target("/host/shares/folder", "/Public/no-folder"));
  // Here the link itself is the folder asked for, where the list above goes through it to a file.
  httplib::Result linked = carol.Get(Target("/host/shares/folder", "/Public/team-folder"));
  ASSERT_TRUE(missing && linked);
  EXPECT_EQ(linked->status, 404);
  EXPECT_EQ(linked->body, missing->body);
}

}  // namespace
