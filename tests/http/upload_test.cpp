// Uploads through multipart bodies: the file reaches the module through a
// temporary file of the host's, a client's own "_tmp" field never does, and no
// temporary file outlives its request, also when the body is too large.
#include "eventually.h"
#include "serve_process.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

class UploadTest : public SharedServerTest<UploadTest> {
 protected:
  static void SetUpTestSuite() { StartServer({"--body-limit", "1"}); }
};

TEST_F(UploadTest, AFileReachesTheHistoryAndItsTemporaryCopyIsGone) {
  Session alice(*server_, "alice");
  const std::string png = PngBytes(40, 30);
  auto items = UploadForm("background", png);
  // A client naming the temporary file itself is ignored.
  items.push_back({"upload_image_tmp", "/etc/passwd", "", ""});
  auto result = alice.PostMultipart("/api", items);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  Json::Value answer = ParseJson(result->body);
  ASSERT_TRUE(answer["success"].asBool()) << result->body;
  EXPECT_EQ(answer["data"]["index"].asInt(), 0);

  auto stored = alice.Get(ApiTarget("VEXO.Core.Theme.Image", "get", "&type=background&index=0"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);
  EXPECT_EQ(stored->body, png);
  EXPECT_EQ(stored->get_header_value("Content-Security-Policy"), "sandbox");
  EXPECT_TRUE(server_->Uploads().empty());
}

// A file is stored as it comes, on the file system of the histories: in the
// view's /usr (the state's STATE/usr), where a history takes it by a copy
// within one file system.
TEST_F(UploadTest, AnUploadIsSpooledInTheViewAsItComes) {
  Session alice(*server_, "alice");
  const std::string png = PngBytes(64, 48);
  const std::string head = "--B\r\nContent-Disposition: form-data; name=\"upload_image\"; "
                           "filename=\"sun.png\"\r\n\r\n";
  const std::string tail = "\r\n--B--\r\n";
  const std::string body = head + png + tail;
  const std::string request =
      "POST " + ApiTarget("VEXO.Core.Theme.Image", "upload", "&type=background") +
      " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nCookie: " + alice.cookie() +
      "\r\nX-CSRF-Token: " + alice.csrfToken() +
      "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  int fd = server_->Connect();
  ASSERT_GE(fd, 0);
  const size_t first = request.size() + head.size() + png.size() / 2;
  const std::string all = request + body;
  ASSERT_EQ(send(fd, all.data(), first, MSG_NOSIGNAL), static_cast<ssize_t>(first));
  std::vector<std::string> spooled;
  Eventually([&] {
    spooled = server_->Uploads();
    return !spooled.empty();
  }, std::chrono::milliseconds(4000));
  EXPECT_EQ(spooled.size(), 1u) << "half the file came: its spool file is in STATE/usr/vexo/tmp/uploads";
  ASSERT_EQ(send(fd, all.data() + first, all.size() - first, MSG_NOSIGNAL),
            static_cast<ssize_t>(all.size() - first));
  timeval wait{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(got));
  close(fd);
  EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 200"), 0) << answer;
  EXPECT_NE(answer.find("\"success\":true"), std::string::npos) << answer;
  EXPECT_TRUE(server_->Uploads().empty());
}

// Only the upload's own field takes a file: any other file field is refused
// before the call runs, so nothing is stored and no temporary file is left.
TEST_F(UploadTest, AFileInAnyOtherFieldIs400) {
  Session alice(*server_, "alice");
  auto historySize = [&] {
    auto list = alice.Get(ApiTarget("VEXO.Core.Theme.Image", "list", "&type=background"));
    return list ? static_cast<int>(ParseJson(list->body)["data"]["list"].size()) : -1;
  };
  const int before = historySize();
  static const struct {
    const char* field;
    const char* fileName;
  } cases[] = {
      {"upload_image_tmp", "/etc/passwd"},
      {"other_tmp", "x.png"},
      {"type", "login_logo"},
      {"index", "0"},
      {"Upload_Image", "sun.png"},
  };
  for (const auto& c : cases) {
    auto items = UploadForm("background", PngBytes(8, 8));
    items.push_back({c.field, "x", c.fileName, "image/png"});
    auto result = alice.PostMultipart("/api", items);
    ASSERT_TRUE(result) << c.field;
    EXPECT_EQ(result->status, 400) << c.field << ": " << result->body;
    EXPECT_EQ(HostErrorCode(result->body), 400) << c.field;
    EXPECT_TRUE(server_->Uploads().empty()) << c.field;
  }
  EXPECT_EQ(historySize(), before);
}

TEST_F(UploadTest, RefusedUploadsLeaveNoFileEither) {
  Session alice(*server_, "alice");
  static const struct {
    const char* type;
    bool withToken;
    int status;
  } cases[] = {
      {"background", false, 403},   // no CSRF token
      {"login_logo", true, 403},    // not an administrator
      {"nonsense", true, 200},      // no such kind: the module's own error
  };
  for (const auto& c : cases) {
    auto result = alice.PostMultipart("/api", UploadForm(c.type, PngBytes(8, 8)), c.withToken);
    ASSERT_TRUE(result) << c.type;
    EXPECT_EQ(result->status, c.status) << c.type;
    if (c.status == 200) {
      EXPECT_EQ(ParseJson(result->body)["error"]["code"].asInt(), 4000) << c.type;
    }
    EXPECT_TRUE(server_->Uploads().empty()) << c.type;
  }
}

// A client without a session may send 64 KiB at most: a larger body, or one
// of unknown length, is refused from its head alone, before a byte of it is
// read. Each request here sends a head and no body, and is answered.
TEST_F(UploadTest, WithoutASessionALargeBodyIsRefusedUnread) {
  const std::string api = "/api?api=VEXO.Core.Theme.Login&version=1&method=get";
  const std::string over = "Content-Length: 65537\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  static const struct {
    std::string head;
    int status;
  } cases[] = {
      {"POST " + api + " HTTP/1.1\r\n" + over, 401},
      {"GET " + api + " HTTP/1.1\r\n" + over, 401},
      {"POST " + api + " HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n" + chunked, 401},
      {"POST /auth/login HTTP/1.1\r\n" + over, 413},
      {"POST /auth/login HTTP/1.1\r\n" + chunked, 411},
      {"POST /index.html HTTP/1.1\r\n" + over, 413},
  };
  for (const auto& c : cases) {
    std::string answer = server_->Raw(c.head + "Host: x\r\nConnection: close\r\n\r\n");
    ASSERT_GT(answer.size(), 12u) << c.head;
    EXPECT_EQ(answer.substr(9, 3), std::to_string(c.status)) << c.head << answer;
    EXPECT_NE(answer.find("\"code\":" + std::to_string(c.status)), std::string::npos) << answer;
  }

  // Up to the limit, and past it with a session, the body is read.
  auto form = [](size_t size) { return "x=" + std::string(size - 2, 'x'); };
  auto anonymous = server_->Client()->Post(api.c_str(), form(64 * 1024),
                                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 200) << anonymous->body;
  Session alice(*server_, "alice");
  auto signedIn = alice.PostBody(api, form(64 * 1024 + 1), "application/x-www-form-urlencoded");
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(signedIn->status, 200) << signedIn->body;
}

TEST_F(UploadTest, ABodyOverTheLimitIs413) {
  // Announced too large: refused before a byte of the body is read.
  Session alice(*server_, "alice");
  std::string answer = server_->Raw(
      "POST /api HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B\r\n"
      "Cookie: " + alice.cookie() + "\r\n"
      "Content-Length: 2000000\r\nConnection: close\r\n\r\n--B\r\n");
  EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 413"), 0) << answer;
  EXPECT_NE(answer.find("\"code\":413"), std::string::npos) << answer;

  // Sent in chunks without a length: cut off once past the limit, with the
  // partial file removed.
  auto client = server_->Client();
  const std::string head =
      "--B\r\nContent-Disposition: form-data; name=\"upload_image\"; filename=\"big.png\"\r\n\r\n";
  const std::string block(64 * 1024, 'x');
  int sent = 0;
  auto result = client->Post(
      ApiTarget("VEXO.Core.Theme.Image", "upload", "&type=background").c_str(),
      httplib::Headers{{"Cookie", alice.cookie()}, {"X-CSRF-Token", alice.csrfToken()}},
      [&](size_t, httplib::DataSink& sink) {
        if (sent == 0) sink.write(head.data(), head.size());
        if (++sent > 40) return false;  // 2.5 MiB at most, then give up
        return sink.write(block.data(), block.size());
      },
      "multipart/form-data; boundary=B");
  // The server may cut the connection before the client reads the answer.
  if (result) {
    EXPECT_EQ(result->status, 413);
  }
  Eventually([&] { return server_->Uploads().empty(); }, std::chrono::milliseconds(2000));
  EXPECT_TRUE(server_->Uploads().empty());
}

}  // namespace
