// Sending a file as the whole answer: the header lines byte for byte and the
// body, into a regular file, a file opened for appending (where the kernel copy
// is refused and the plain copy takes over), and a pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "scratch_folder.h"
#include "webapi.h"

namespace VEXO {
namespace {

enum class Sink { kFile, kAppendFile, kPipe, kReadOnly };

const char* SinkName(Sink sink) {
  switch (sink) {
    case Sink::kFile: return "file";
    case Sink::kAppendFile: return "append file";
    case Sink::kPipe: return "pipe";
    case Sink::kReadOnly: return "read-only";
  }
  return "?";
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("webapi_download_");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file of `size` bytes of every value, NUL included.
  std::string MakeFile(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return bytes;
  }

  // Runs `body` with descriptor 1 pointed at `sink`; gives what reached it.
  std::string Capture(Sink sink, const std::function<int()>& body, int* rc) {
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    std::string out;
    if (sink == Sink::kPipe) {
      int fds[2];
      EXPECT_EQ(pipe(fds), 0);
      std::thread reader([&] { out = ReadAll(fds[0]); });
      dup2(fds[1], STDOUT_FILENO);
      close(fds[1]);
      *rc = body();
      fflush(stdout);
      dup2(saved, STDOUT_FILENO);  // closes the last write end: the reader ends
      reader.join();
      close(fds[0]);
    } else {
      std::string path = dir_ + "/captured";
      int flags = sink == Sink::kReadOnly ? O_RDONLY : O_RDWR | O_CREAT | O_TRUNC;
      if (sink == Sink::kAppendFile) flags |= O_APPEND;
      close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
      int fd = open(path.c_str(), flags, 0600);
      dup2(fd, STDOUT_FILENO);
      *rc = body();
      fflush(stdout);
      dup2(saved, STDOUT_FILENO);
      lseek(fd, 0, SEEK_SET);
      out = ReadAll(fd);
      close(fd);
    }
    close(saved);
    return out;
  }

  std::string dir_;
};

std::string Header(const std::string& type, size_t length) {
  return "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nX-Content-Type-Options: nosniff\r\n\r\n";
}

TEST_F(DownloadTest, HeadersAndBody) {
  struct {
    const char* name;
    size_t size;
    const char* mimeFrom;  // given to SetMimeTypeFromFileName, or null
    const char* type;
  } cases[] = {
      {"logo.png", 1000, nullptr, "image/png"},
      {"photo.JPEG", 5, nullptr, "image/jpeg"},
      {"empty.gif", 0, nullptr, "image/gif"},
      {"page.html", 10, nullptr, "application/octet-stream"},
      {"wallpaper", (3 << 20) + 7, ".webp", "image/webp"},
      {"icon.png", 10, ".svg", "application/octet-stream"},
      {"no_extension", 10, nullptr, "application/octet-stream"},
  };
  for (Sink sink : {Sink::kFile, Sink::kAppendFile, Sink::kPipe}) {
    for (const auto& c : cases) {
      std::string bytes = MakeFile(c.name, c.size);
      int rc = -1;
      std::string out = Capture(sink, [&] {
        APIDownload download;
        if (c.mimeFrom != nullptr) download.SetMimeTypeFromFileName(c.mimeFrom);
        return download.Output(dir_ + "/" + c.name);
      }, &rc);
      std::string row = std::string(c.name) + " into " + SinkName(sink);
      EXPECT_EQ(rc, 0) << row;
      std::string header = Header(c.type, c.size);
      EXPECT_EQ(out.substr(0, header.size()), header) << row;
      EXPECT_TRUE(out.size() == header.size() + bytes.size() &&
                  out.compare(header.size(), std::string::npos, bytes) == 0)
          << row << ": " << out.size() << " bytes";
    }
  }
}

TEST_F(DownloadTest, PendingStdioOutputComesFirst) {
  std::string bytes = MakeFile("a.bmp", 3);
  int rc = -1;
  std::string out = Capture(Sink::kFile, [&] {
    fputs("earlier|", stdout);
    return APIDownload().Output(dir_ + "/a.bmp");
  }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "earlier|" + Header("image/bmp", 3) + bytes);
}

TEST_F(DownloadTest, RefusalsWriteNothing) {
  MakeFile("ok.png", 10);
  ASSERT_EQ(mkdir((dir_ + "/folder.png").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo.png").c_str(), 0600), 0);
  const char* refused[] = {"missing.png", "folder.png", "fifo.png"};
  for (const char* name : refused) {
    int rc = 0;
    std::string out =
        Capture(Sink::kFile, [&] { return APIDownload().Output(dir_ + "/" + name); }, &rc);
    EXPECT_NE(rc, 0) << name;
    EXPECT_EQ(out, "") << name;
  }
}

TEST_F(DownloadTest, UnwritableOutputIsAFailure) {
  MakeFile("ok.png", 10);
  int rc = 0;
  Capture(Sink::kReadOnly, [&] { return APIDownload().Output(dir_ + "/ok.png"); }, &rc);
  EXPECT_NE(rc, 0);
}

TEST(MimeTypeTest, ImageExtensionsOnly) {
  struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.jpg", "image/jpeg"},        {"A.JPG", "image/jpeg"},
      {"x.jpeg", "image/jpeg"},       {".png", "image/png"},
      {"/p/q.Gif", "image/gif"},      {"b.bmp", "image/bmp"},
      {"w.WebP", "image/webp"},       {"x.html", "application/octet-stream"},
      {"x.svg", "application/octet-stream"}, {"noext", "application/octet-stream"},
      {"dir.png/file", "application/octet-stream"},
      {"a.png.html", "application/octet-stream"}, {"png", "application/octet-stream"},
      {"", "application/octet-stream"}, {"a.png ", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeFromFileName(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace VEXO
