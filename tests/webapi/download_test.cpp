// Sending a file as the whole answer: the header lines byte for byte and the
// body, into a regular file, a file opened for appending (where the kernel copy
// is refused and the plain copy takes over), and a pipe.
#include <sys/stat.h>

#include "download_fixture.h"
#include "webapi.h"

namespace VEXO {
namespace {

// Each test lets APIDownload write its answer to descriptor 1 while Capture has pointed that
// descriptor at a file or a pipe, then compares what arrived with Header plus the bytes that
// MakeFile returned. The return code travels separately through rc, which starts at a value the
// test does not expect, so a body that never ran would fail. The refusals need a nonzero code and
// an empty output together, and the MIME type table is checked on its own without any output.
TEST_F(DownloadTest, HeadersAndBody) {
  // The wallpaper has 3 * 1048576 + 7 = 3145735 bytes, too many for one small buffer and no round
  // multiple of one. In the icon row the name given to SetMimeTypeFromFileName wins over the
  // file's own .png, even though the result is only the general type.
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
  for (Target target : {Target::kFile, Target::kAppendFile, Target::kPipe}) {
    for (const auto& c : cases) {
      std::string bytes = MakeFile(c.name, c.size);
      int rc = -1;
      std::string out = Capture(target, [&] {
        APIDownload download;
        if (c.mimeFrom != nullptr) download.SetMimeTypeFromFileName(c.mimeFrom);
        return download.Output(dir_ + "/" + c.name);
      }, &rc);
      std::string row = std::string(c.name) + " into " + TargetName(target);
      EXPECT_EQ(rc, 0) << row;
      std::string header = Header(c.type, c.size);
      EXPECT_EQ(out.substr(0, header.size()), header) << row;
      // A plain truth check, so that a mismatch reports the size and does not print megabytes of
      // binary data.
      EXPECT_TRUE(out.size() == header.size() + bytes.size() &&
                  out.compare(header.size(), std::string::npos, bytes) == 0)
          << row << ": " << out.size() << " bytes";
    }
  }
}

TEST_F(DownloadTest, PendingStdioOutputComesFirst) {
  std::string bytes = MakeFile("a.bmp", 3);
  int rc = -1;
  std::string out = Capture(Target::kFile, [&] {
    // This text may still sit in stdio's buffer when Output runs. Unless it is flushed before the
    // header goes out, it would land after the answer or in the middle of it.
    fputs("earlier|", stdout);
    return APIDownload().Output(dir_ + "/a.bmp");
  }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "earlier|" + Header("image/bmp", 3) + bytes);
}

TEST_F(DownloadTest, RefusalsWriteNothing) {
  MakeFile("ok.png", 10);
  ASSERT_EQ(mkdir((dir_ + "/folder.png").c_str(), 0700), 0);
  // A blocking open of a FIFO for reading waits for a writer, and none comes here, so an Output
  // that waited for one would hang the test.
  ASSERT_EQ(mkfifo((dir_ + "/fifo.png").c_str(), 0600), 0);
  const char* refused[] = {"missing.png", "folder.png", "fifo.png"};
  for (const char* name : refused) {
    int rc = 0;
    std::string out =
        Capture(Target::kFile, [&] { return APIDownload().Output(dir_ + "/" + name); }, &rc);
    EXPECT_NE(rc, 0) << name;
    EXPECT_EQ(out, "") << name;
  }
}

TEST_F(DownloadTest, UnwritableOutputIsAFailure) {
  MakeFile("ok.png", 10);
  int rc = 0;
  // Descriptor 1 is open for reading only, so every write to it fails; the return code is the only
  // sign of that, and the captured text is ignored.
  Capture(Target::kReadOnly, [&] { return APIDownload().Output(dir_ + "/ok.png"); }, &rc);
  EXPECT_NE(rc, 0);
}

TEST(MimeTypeTest, ImageExtensionsOnly) {
  // Case does not matter, and only the last extension of the last path component counts:
  // "a.png.html" is html, "dir.png/file" has none, and "png" without a dot is no extension. A bare
  // ".png" does count, which is what lets callers pass just an extension.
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
