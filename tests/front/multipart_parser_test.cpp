// The multipart parser of both front ends, on bodies made by the test: fields
// and files come out as sent however the body is cut into pieces, and
// malformed bodies are refused.
#include "front/multipart_parser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "read_file.h"
#include "temp_state.h"

namespace {

std::string Part(const std::string& disposition, const std::string& content) {
  return "--XyZ\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" + content + "\r\n";
}

// Feeds `body` in pieces of `piece` bytes (all at once for 0); true when every
// piece was taken and the body ended.
bool Parse(const std::string& body, size_t piece, FormFields* fields, UploadFiles* uploads) {
  MultipartParser parser("XyZ", fields, uploads);
  size_t step = piece == 0 ? body.size() : piece;
  for (size_t at = 0; at < body.size(); at += step) {
    if (!parser.Feed(body.data() + at, std::min(step, body.size() - at))) return false;
  }
  return parser.complete();
}

constexpr size_t kPieces[] = {0, 1, 2, 3, 5, 7, 64};

TEST(MultipartParserTest, FieldsAndFilesComeOutAsSent) {
  TempState dir;
  // The boundary's text only ends a part after a line break.
  const std::string binary("a\0b\r\nx--XyZ\r\n", 13);
  std::string body = Part("name=\"api\"", "VEXO.Core.Theme.Image") +
                     Part("name=\"empty\"", "") +
                     Part("name=\"upload_image\"; filename=\"sun.png\"", binary) +
                     Part("name=\"none\"; filename=\"\"", "text") + "--XyZ--\r\n";
  for (size_t piece : kPieces) {
    FormFields fields;
    std::vector<CallRequest::File> files;
    {
      UploadFiles uploads(dir.path());
      ASSERT_TRUE(Parse(body, piece, &fields, &uploads)) << piece;
      files = uploads.files();
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].field, "upload_image");
      EXPECT_EQ(files[0].fileName, "sun.png");
      EXPECT_EQ(ReadFile(files[0].tmpPath), binary) << piece;
    }
    EXPECT_FALSE(std::ifstream(files[0].tmpPath).good()) << "removed with its owner";
    FormFields expected = {{"api", "VEXO.Core.Theme.Image"}, {"empty", ""}, {"none", "text"}};
    EXPECT_EQ(fields, expected) << piece;
  }
}

TEST(MultipartParserTest, MalformedBodiesAreRefused) {
  static const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"no boundary at all", "just text"},
      {"no end", Part("name=\"a\"", "1")},
      {"part without its blank line", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n1\r\n--XyZ--"},
      {"part without a name", Part("filename=\"a.png\"", "1") + "--XyZ--"},
      {"part with an empty name", Part("name=\"\"", "1") + "--XyZ--"},
      {"part without a disposition", "--XyZ\r\nContent-Type: text/plain\r\n\r\n1\r\n--XyZ--"},
      {"part of another disposition", "--XyZ\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\n1\r\n--XyZ--"},
      {"header lines without end", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"; x=\"" +
                                       std::string(20000, 'x')},
      {"cut inside a part", Part("name=\"a\"", "1").substr(0, 40)},
      {"junk after the boundary", "--XyZjunk\r\n"},
      {"empty", ""},
  };
  TempState dir;
  for (const auto& c : cases) {
    for (size_t piece : kPieces) {
      FormFields fields;
      UploadFiles uploads(dir.path());
      EXPECT_FALSE(Parse(c.body, piece, &fields, &uploads)) << c.what << " in pieces of " << piece;
    }
  }
  FormFields fields;
  UploadFiles uploads(dir.path());
  MultipartParser parser("XyZ", &fields, &uploads);
  EXPECT_TRUE(parser.Feed(nullptr, 0));
  EXPECT_FALSE(parser.complete()) << "no body at all";
}

// Header lines up to the limit are read, and one byte more is refused, whether
// the body comes whole or in pieces that leave the lines unended for a while.
TEST(MultipartParserTest, HeaderLinesWithinTheLimitHoweverTheyCome) {
  const std::string start = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\nX-Pad: ";
  constexpr size_t kLimit = 16 * 1024;
  TempState dir;
  for (size_t extra : {0, 1}) {
    std::string head = start + std::string(kLimit + extra - (start.size() - 7), 'p');
    std::string body = head + "\r\n\r\nvalue\r\n--XyZ--";
    for (size_t piece : kPieces) {
      FormFields fields;
      UploadFiles uploads(dir.path());
      EXPECT_EQ(Parse(body, piece, &fields, &uploads), extra == 0)
          << "header lines of " << kLimit + extra << " bytes in pieces of " << piece;
    }
  }
}

// Parameter values may be quoted, and a quoted value is whole: a ";" or "="
// inside it is part of it.
TEST(MultipartParserTest, QuotedParameterValues) {
  static const struct {
    const char* disposition;
    const char* name;
    const char* fileName;  // "" for a text field
  } cases[] = {
      {"name=\"f\"; filename=\"a;b.png\"", "f", "a;b.png"},
      {"name=\"f\"; filename=\"a=b; c.png\"", "f", "a=b; c.png"},
      {"name=\"a;b\"", "a;b", ""},
      {"name=f; filename=sun.png", "f", "sun.png"},
      {"filename=\"x.png\"; name=\"f\"", "f", "x.png"},
      {"name = \"f\" ; filename = \"x y.png\" ", "f", "x y.png"},
      {"NAME=\"f\"; FileName=\"x.png\"", "f", "x.png"},
      {"name=\"f\"; filename=\"C:\\dir\\x.png\"", "f", "C:\\dir\\x.png"},
  };
  TempState dir;
  for (const auto& c : cases) {
    FormFields fields;
    UploadFiles uploads(dir.path());
    ASSERT_TRUE(Parse(Part(c.disposition, "1") + "--XyZ--", 0, &fields, &uploads)) << c.disposition;
    if (*c.fileName == '\0') {
      EXPECT_EQ(fields, (FormFields{{c.name, "1"}})) << c.disposition;
      EXPECT_TRUE(uploads.files().empty()) << c.disposition;
    } else {
      ASSERT_EQ(uploads.files().size(), 1u) << c.disposition;
      EXPECT_EQ(uploads.files()[0].field, c.name) << c.disposition;
      EXPECT_EQ(uploads.files()[0].fileName, c.fileName) << c.disposition;
      EXPECT_TRUE(fields.empty()) << c.disposition;
    }
  }
}

TEST(MultipartParserTest, BoundaryOfTheContentType) {
  static const struct {
    const char* type;
    const char* boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data; charset=utf-8; boundary=\"a b\"", "a b"},
      {"multipart/form-data; boundary=\"a;b\"", "a;b"},
      {"multipart/form-data", ""},
      {"multipart/form-dataX; boundary=abc", ""},
      {"application/x-www-form-urlencoded; boundary=abc", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MultipartBoundary(c.type), c.boundary) << c.type;
}

}  // namespace
