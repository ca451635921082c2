// Static files of the web root: what is served, how it is cached, and that no
// path leads outside the web root except the links into /usr/vexo/etc.
#include "serve_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// One server serves the whole suite. Its tests only request pages and never change the files, so
// they can run in any order.
class StaticTest : public SharedServerTest<StaticTest> {
 protected:
  static void SetUpTestSuite() {
    StartServer();
    // Written into the state's upper layers, as the module would from inside.
    const std::string root = server_->state() + "/usr/vexo/vexoman/velmar";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before any request can read it.
    std::ofstream(server_->state() + "/usr/vexo/etc/installed.png") << "installed";
    // Makes the web root's own folders in this layer too, which the links below need.
    std::filesystem::create_directories(root + "/empty");
    // The link holds the path as the server's view shows it, not the file's place in the state
    // folder on the host.
    symlink("/usr/vexo/etc/installed.png", (root + "/linked.png").c_str());
    symlink("/etc/passwd", (root + "/passwd").c_str());
    symlink("/etc", (root + "/etc").c_str());
    // Points at the state's host path, so that "/state/host/users" tries to read the server's own
    // data through the web root.
    symlink(server_->state().c_str(), (root + "/state").c_str());
  }
};

// "/index.html/" is here because a file must not answer as a folder, and "/etc/passwd" because it
// goes through the linked folder without any "..".
TEST_F(StaticTest, FilesAndFolders) {
  static const struct {
    const char* path;
    int status;
    const char* type;  // Content-Type begins with this; "" to skip
  } cases[] = {
      {"/", 200, "text/html"},
      {"/index.html", 200, "text/html"},
      {"/theme/", 200, "text/html"},
      {"/theme", 301, ""},
      {"/linked.png", 200, "image/png"},
      {"/empty/", 404, ""},
      {"/missing.html", 404, "application/json"},
      {"/index.html/", 404, ""},
      {"/passwd", 404, ""},
      {"/etc/passwd", 404, ""},
      {"/state/host/users", 404, ""},
  };
  auto client = server_->Client();
  for (const auto& c : cases) {
    auto result = client->Get(c.path);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path;
    // Checked for each case, so redirects and errors must carry the header too.
    EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
    // rfind from position 0 tests for a beginning: "text/html" matches "text/html; charset=utf-8",
    // and "" matches whatever is there, even no header.
    EXPECT_EQ(result->get_header_value("Content-Type").rfind(c.type, 0), 0u)
        << c.path << ": " << result->get_header_value("Content-Type");
  }
  EXPECT_EQ(client->Get("/linked.png")->body, "installed");
}

// A folder named without its final "/" is redirected on this host, however many
// slashes the request has: "//theme/" would name the host "theme".
TEST_F(StaticTest, RedirectsStayOnThisHost) {
  static const struct {
    const char* path;
    const char* location;
  } cases[] = {
      {"/theme", "/theme/"},
      {"//theme", "/theme/"},
      {"///theme", "/theme/"},
      {"//assets", "/assets/"},
      {"/theme//", nullptr},
      {"//theme//", nullptr},
  };
  for (const auto& c : cases) {
    // Sent raw so that the slashes arrive as written. "Connection: close" asks the server to end
    // the connection after its answer.
    std::string answer = server_->Raw(std::string("GET ") + c.path +
                                      " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // No location means that the path already ends in "/" and gets its page at once, extra slashes
    // or not.
    if (c.location == nullptr) {
      EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 200"), 0) << c.path << ": " << answer.substr(0, 200);
      continue;
    }
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 301"), 0) << c.path << ": " << answer.substr(0, 200);
    // The header's name and both line ends are part of the search, so the whole value is compared:
    // "Location: //theme/" would not match "/theme/".
    EXPECT_NE(answer.find(std::string("\r\nLocation: ") + c.location + "\r\n"), std::string::npos)
        << c.path << ": " << answer.substr(0, 200);
  }
}

// The login images are stored as uploaded: opened on their own they run nothing,
// while the pages keep their scripts.
TEST_F(StaticTest, ImagesAreSandboxedAndPagesAreNot) {
  auto client = server_->Client();
  // The bare "sandbox" allows nothing back, scripts included, so the value has to match exactly.
  EXPECT_EQ(client->Get("/linked.png")->get_header_value("Content-Security-Policy"), "sandbox");
  for (const char* page : {"/", "/theme/"}) {
    // A page without the header passes too, since a missing header reads as "".
    EXPECT_EQ(client->Get(page)->get_header_value("Content-Security-Policy").find("sandbox"),
              std::string::npos)
        << page;
  }
}

// The same way out is tried in several spellings: plain dots, dots encoded in either letter case,
// and encoded slashes, which become separators only after decoding. The last target hides a real
// file's name before an encoded NUL.
TEST_F(StaticTest, NoWayOutOfTheWebRoot) {
  static const char* targets[] = {
      "/../../../../etc/passwd",
      "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
      "/theme/..%2f..%2f..%2f..%2f..%2fetc%2fpasswd",
      "/theme/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/etc/passwd",
      "/..",
      "/./../etc/passwd",
      "/index.html%00.png",
  };
  for (const char* target : targets) {
    std::string answer = server_->Raw(std::string("GET ") + target +
                                      " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.compare(0, 9, "HTTP/1.1 "), 0) << target;
    // The status is the three characters after "HTTP/1.1 ", as in "HTTP/1.1 404". An answer too
    // short to hold one counts as 0 and fails the next check.
    int status = answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
    // Either refusal will do: the request may be rejected as malformed or its path not found.
    EXPECT_TRUE(status == 404 || status == 400) << target << ": " << status;
    // The passwd file has an entry beginning "root:", so this finds its content whatever the
    // status says.
    EXPECT_EQ(answer.find("root:"), std::string::npos) << target;
  }
}

TEST_F(StaticTest, PagesAreRevalidatedCheaply) {
  auto client = server_->Client();
  auto first = client->Get("/");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
  std::string etag = first->get_header_value("ETag");
  // Without a tag the conditional request below would test nothing, so the test stops here.
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(first->get_header_value("Last-Modified").empty());
  auto again = client->Get("/", httplib::Headers{{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  // A tag that does not match has to bring the full page again; the quotes are part of the tag.
  auto stale = client->Get("/", httplib::Headers{{"If-None-Match", "\"other\""}});
  EXPECT_EQ(stale->status, 200);

  auto head = client->Head("/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  // HEAD announces the length that GET would send, though no body follows.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(first->body.size()));
  auto post = client->Post("/", "", "text/plain");
  ASSERT_TRUE(post);
  // The path exists, so a refused POST is about the method (405), not a missing file (404).
  EXPECT_EQ(post->status, 405);
}

}  // namespace
