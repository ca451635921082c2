// The multipart parser of the CGI front end, on bodies made by the test: fields
// and files come out as sent, and malformed bodies are refused.
#include "front/cgi_multipart.h"

#include <gtest/gtest.h>

#include <fstream>

#include "read_file.h"
#include "temp_state.h"

namespace {

// Builds multipart bodies by hand around the fixed boundary XyZ and checks what the parser makes
// of them. Part yields one opening boundary, header and content, but never the closing --XyZ--,
// which each body adds or leaves out on purpose. Parsed text lands in FormFields, while uploads
// are written below a temporary directory and belong to UploadFiles.
std::string Part(const std::string& disposition, const std::string& content) {
  return "--XyZ\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" + content + "\r\n";
}

TEST(CgiMultipartTest, FieldsAndFilesComeOutAsSent) {
  TempState dir;
  // The boundary's text only ends a part after a line break.
  const std::string binary("a\0b\r\nx--XyZ\r\n", 13);
  std::string body = Part("name=\"api\"", "VEXO.Core.Theme.Image") +
                     Part("name=\"empty\"", "") +
                     Part("name=\"upload_image\"; filename=\"sun.png\"", binary) +
                     Part("name=\"none\"; filename=\"\"", "text") + "--XyZ--\r\n";
  FormFields fields;
  std::vector<CallRequest::File> files;
  {
    UploadFiles uploads(dir.path());
    ASSERT_TRUE(ParseMultipart(body.data(), body.size(), "XyZ", &fields, &uploads));
    // Copied out so that the path can still be tried once the owner has been destroyed.
    files = uploads.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].field, "upload_image");
    EXPECT_EQ(files[0].fileName, "sun.png");
    EXPECT_EQ(ReadFile(files[0].tmpPath), binary);
  }
  EXPECT_FALSE(std::ifstream(files[0].tmpPath).good()) << "removed with its owner";
  // An empty filename makes a part a plain field, so "none" is here and not among the files.
  FormFields expected = {{"api", "VEXO.Core.Theme.Image"}, {"empty", ""}, {"none", "text"}};
  EXPECT_EQ(fields, expected);
}

TEST(CgiMultipartTest, MalformedBodiesAreRefused) {
  static const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"no boundary at all", "just text"},
      {"no end", Part("name=\"a\"", "1")},
      {"part without its blank line", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n1\r\n--XyZ--"},
      {"part without a name", Part("filename=\"a.png\"", "1") + "--XyZ--"},
      {"cut inside a part", Part("name=\"a\"", "1").substr(0, 40)},
      {"junk after the boundary", "--XyZjunk\r\n"},
      {"empty", ""},
  };
  // Declared before the uploads, so the directory outlives them.
  TempState dir;
  // Each case gets fresh outputs. The cut at 40 bytes falls inside the header, just after the n of
  // name.
  for (const auto& c : cases) {
    FormFields fields;
    UploadFiles uploads(dir.path());
    EXPECT_FALSE(ParseMultipart(c.body.data(), c.body.size(), "XyZ", &fields, &uploads)) << c.what;
  }
  FormFields fields;
  UploadFiles uploads(dir.path());
  // Unlike the empty string above, whose data() is not null, this passes a null pointer.
  EXPECT_FALSE(ParseMultipart(nullptr, 0, "XyZ", &fields, &uploads)) << "no body at all";
}

TEST(CgiMultipartTest, BoundaryOfTheContentType) {
  static const struct {
    const char* type;
    const char* boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data; charset=utf-8; boundary=\"a b\"", "a b"},
      {"multipart/form-data", ""},
      {"application/x-www-form-urlencoded; boundary=abc", ""},
  };
  // The type is matched without regard to case and quotes are stripped; another type gives an
  // empty result even when it carries a boundary.
  for (const auto& c : cases) EXPECT_EQ(MultipartBoundary(c.type), c.boundary) << c.type;
}

}  // namespace
