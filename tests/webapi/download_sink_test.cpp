// A download handed to a host's sink: the opened file, where its body lies and
// its header lines reach the sink, nothing reaches standard output, and the
// descriptor is the sink's only when it takes it. Without a sink, or on another
// thread, Output writes the answer as before.
#include <sys/stat.h>

#include "download_fixture.h"
#include "download_sink.h"
#include "webapi.h"

namespace VEXO {
namespace {

// What a sink saw: the body's bytes as read from the handed descriptor. A
// sink that accepts leaves the descriptor open, for the test to check and close.
struct Taken {
  int calls = 0;
  int fd = -1;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

DownloadSink Recorder(Taken* taken, bool accept) {
  return [taken, accept](const DownloadFile& file) {
    ++taken->calls;
    taken->fd = file.fd;
    taken->headers = file.headers;
    taken->body.resize(static_cast<size_t>(file.length));
    ssize_t got = pread(file.fd, &taken->body[0], taken->body.size(), file.offset);
    taken->body.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return accept;
  };
}

bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

using DownloadSinkTest = DownloadTest;

TEST_F(DownloadSinkTest, TakenFileInsteadOfOutput) {
  struct {
    const char* name;
    size_t size;
    const char* mimeFrom;
    const char* type;
  } cases[] = {
      {"logo.png", 1000, nullptr, "image/png"},
      {"empty.gif", 0, nullptr, "image/gif"},
      {"wallpaper", (3 << 20) + 7, ".webp", "image/webp"},
  };
  for (const auto& c : cases) {
    std::string bytes = MakeFile(c.name, c.size);
    Taken taken;
    int rc = -1;
    bool openAfterOutput = false;
    std::string out = Capture(Target::kFile, [&] {
      DownloadSinkScope scope(Recorder(&taken, true));
      APIDownload download;
      if (c.mimeFrom != nullptr) download.SetMimeTypeFromFileName(c.mimeFrom);
      int result = download.Output(dir_ + "/" + c.name);
      openAfterOutput = IsOpen(taken.fd);
      close(taken.fd);
      return result;
    }, &rc);
    EXPECT_EQ(rc, 0) << c.name;
    EXPECT_EQ(out, "") << c.name;
    EXPECT_EQ(taken.calls, 1) << c.name;
    EXPECT_TRUE(openAfterOutput) << c.name << ": the descriptor is the sink's";
    EXPECT_TRUE(taken.body == bytes) << c.name << ": " << taken.body.size() << " bytes";
    std::string lines;
    for (const auto& h : taken.headers) lines += h.first + ": " + h.second + "\r\n";
    EXPECT_EQ(lines + "\r\n", Header(c.type, c.size)) << c.name;
  }
}

TEST_F(DownloadSinkTest, RefusedDownloadFailsAndIsClosed) {
  std::string bytes = MakeFile("a.png", 10);
  Taken taken;
  int rc = 0;
  bool openAfterOutput = true;
  std::string out = Capture(Target::kFile, [&] {
    DownloadSinkScope scope(Recorder(&taken, false));
    fputs("earlier|", stdout);
    int result = APIDownload().Output(dir_ + "/a.png");
    openAfterOutput = IsOpen(taken.fd);
    return result;
  }, &rc);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(taken.calls, 1);
  EXPECT_EQ(taken.body, bytes);
  EXPECT_FALSE(openAfterOutput);
  EXPECT_EQ(out, "earlier|") << "what the module printed is flushed before the sink sees the file";

  // Files that cannot be sent never reach the sink.
  ASSERT_EQ(mkdir((dir_ + "/folder.png").c_str(), 0700), 0);
  for (const char* name : {"missing.png", "folder.png"}) {
    Taken none;
    DownloadSinkScope scope(Recorder(&none, false));
    EXPECT_NE(APIDownload().Output(dir_ + "/" + name), 0) << name;
    EXPECT_EQ(none.calls, 0) << name;
  }
}

TEST_F(DownloadSinkTest, OnlyTheInstallingThreadForTheScopesLife) {
  std::string bytes = MakeFile("b.jpg", 300);
  Taken taken;
  int rc = -1;
  int otherRc = -1;
  std::string out = Capture(Target::kFile, [&] {
    {
      DownloadSinkScope scope(Recorder(&taken, true));
      std::thread([&] { otherRc = APIDownload().Output(dir_ + "/b.jpg"); }).join();
      if (taken.calls > 0) close(taken.fd);
    }
    return APIDownload().Output(dir_ + "/b.jpg");
  }, &rc);
  EXPECT_EQ(taken.calls, 0);
  EXPECT_EQ(otherRc, 0);
  EXPECT_EQ(rc, 0);
  std::string answer = Header("image/jpeg", 300) + bytes;
  EXPECT_TRUE(out == answer + answer) << out.size() << " bytes";
  EXPECT_EQ(CurrentDownloadSink(), nullptr);
}

}  // namespace
}  // namespace VEXO
