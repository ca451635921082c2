// A full disk under a running server: an upload that cannot be stored is 507
// with the cause, its connection ends without a byte of the body being taken
// for a request, a set or an upload that cannot be written changes nothing,
// and the log says why each write failed. The state is on a small tmpfs
// mounted in a mount namespace of the test's own.
#include "read_file.h"
#include "run_program.h"
#include "scratch_folder.h"
#include "serve_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vips/vips8>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// A PNG of noise, which does not compress: about 3 bytes a pixel.
std::string NoisePng(int width, int height) {
  PngBytes(1, 1);  // starts libvips
  void* data = nullptr;
  size_t size = 0;
  vips::VImage noise = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 80));
  noise.bandjoin({noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
      .cast(VIPS_FORMAT_UCHAR)
      .write_to_buffer(".png", &data, &size);
  std::string bytes(static_cast<const char*>(data), size);
  g_free(data);
  return bytes;
}

constexpr const char* kUploadQuery = "api=VEXO.Core.Theme.Image&version=1&method=upload&type=login_background";
constexpr const char* kMultipartType = "multipart/form-data; boundary=B";

// The multipart body of an upload of `bytes`.
std::string UploadBody(const std::string& bytes) {
  return "--B\r\nContent-Disposition: form-data; name=\"upload_image\"; "
         "filename=\"big.png\"\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n--B--\r\n";
}

// The HTTP request of an upload of `bytes` as a login background.
std::string UploadRequest(const Session& admin, const std::string& bytes) {
  std::string body = UploadBody(bytes);
  return std::string("POST /api?") + kUploadQuery + " HTTP/1.1\r\nHost: x\r\nCookie: " +
         admin.cookie() + "\r\nX-CSRF-Token: " + admin.csrfToken() + "\r\nContent-Type: " +
         kMultipartType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tmpfs exists in this process's mount namespace (and the server's,
    // which inherits it) only.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "mounting is not allowed here (" << strerror(errno) << "): the full disk is not tried";
    }
    disk = MakeScratchFolder("vexo-full-disk-");
    ASSERT_FALSE(disk.empty());
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16m"), 0) << strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(disk.c_str(), MNT_DETACH);
    if (!disk.empty()) rmdir(disk.c_str());
  }

  // Fills the disk up to its last byte, or to all but `spare` bytes.
  void Fill(off_t spare = 0) {
    int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    if (spare > 0) {
      off_t size = lseek(fd, 0, SEEK_END);
      ASSERT_EQ(ftruncate(fd, size > spare ? size - spare : 0), 0);
    }
    close(fd);
  }

  std::string disk;
  bool mounted = false;
};

TEST_F(FullDiskTest, FailedWritesChangeNothingAndSayWhy) {
  const std::string state = disk + "/state";
  ServeProcess server({}, state);
  Session admin(server, "admin");
  auto setTitle = [&](const std::string& title) {
    auto posted = admin.Post("/api", {{"api", "VEXO.Core.Theme.Login"}, {"version", "1"},
                                      {"method", "set"}, {"login_title", title}});
    return posted ? ParseJson(posted->body) : Json::Value();
  };
  ASSERT_TRUE(setTitle("before the disk was full")["success"].asBool());
  const std::string small = NoisePng(64, 64);
  auto uploaded = admin.PostMultipart("/api", UploadForm("login_background", small));
  ASSERT_TRUE(uploaded && ParseJson(uploaded->body)["success"].asBool());
  std::map<std::string, std::string> before;
  for (const char* file : {"etc/vexoinfo.conf", "usr/vexo/etc/login_image/background0.png",
                           "usr/vexo/etc/login_image/background0thumb.png",
                           "usr/vexo/etc/login_image/.background.index"}) {
    before[file] = ReadFile(state + "/" + file);
  }

  Fill();
  // The body holds what would be requests if it were read as such.
  std::string smuggled = "GET /auth/session?SMUGGLED=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  std::string bytes = NoisePng(200, 200);
  bytes.insert(bytes.size() / 2, smuggled);
  std::string answer = server.Raw(UploadRequest(admin, bytes) + smuggled);
  EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 507"), 0) << answer.substr(0, 300);
  EXPECT_NE(answer.find("No space left on device"), std::string::npos) << answer;
  EXPECT_EQ(CountOf(answer, "HTTP/1.1 "), 1u) << "one answer, then the connection ends";
  EXPECT_EQ(CountOf(answer, "Content-Type:"), 1u) << answer;
  EXPECT_TRUE(server.Uploads().empty());
  // The same through CGI.
  ProgramResult cgi = RunProgram(
      {std::getenv("VEXO_WEBAPI"), "cgi", "--state", state}, UploadBody(bytes),
      {"REQUEST_METHOD=POST", std::string("QUERY_STRING=") + kUploadQuery,
       std::string("CONTENT_TYPE=") + kMultipartType,
       "CONTENT_LENGTH=" + std::to_string(UploadBody(bytes).size()), "REMOTE_USER=admin",
       "HTTP_X_CSRF_TOKEN=1"});
  EXPECT_EQ(cgi.out.compare(0, 33, "Status: 507 Insufficient Storage\r"), 0) << cgi.out << cgi.err;
  EXPECT_NE(cgi.err.find("/usr/vexo/tmp/uploads: No space left on device"), std::string::npos)
      << cgi.err;

  Json::Value set = setTitle("while the disk is full");
  EXPECT_EQ(set["error"]["code"].asInt(), 4001) << set;

  // Room for the upload's temporary file, not for its copy into the history.
  Fill(static_cast<off_t>(bytes.size() + bytes.size() / 2));
  auto notCopied = admin.PostMultipart("/api", UploadForm("login_background", bytes));
  ASSERT_TRUE(notCopied);
  EXPECT_EQ(ParseJson(notCopied->body)["error"]["code"].asInt(), 4001) << notCopied->body;

  for (const auto& file : before) {
    EXPECT_TRUE(ReadFile(state + "/" + file.first) == file.second) << file.first << " changed";
  }
  std::string log = server.Log();
  EXPECT_EQ(log.find("SMUGGLED"), std::string::npos) << log;
  EXPECT_NE(log.find("/usr/vexo/tmp/uploads"), std::string::npos) << log;
  EXPECT_NE(log.find("/etc/vexoinfo.conf"), std::string::npos) << log;
  EXPECT_NE(log.find("/usr/vexo/etc/login_image/"), std::string::npos) << log;
  EXPECT_GE(CountOf(log, "No space left on device"), 3u) << log;

  ASSERT_EQ(unlink((disk + "/filler").c_str()), 0);
  EXPECT_TRUE(setTitle("with room again")["success"].asBool());
}

}  // namespace
