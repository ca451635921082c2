// Reading urlencoded text into fields, as both front ends do for query
// strings and urlencoded bodies, and decoding URL paths.
#include "front/form_fields.h"

#include <gtest/gtest.h>

namespace {

// Checks the decoders with tables of raw text and expected results. AddUrlEncodedFields appends
// pairs in the order sent and keeps duplicates, FindField then picks among them, and
// EncodedFieldNames lists names without decoding.
TEST(FormFieldsTest, UrlEncodedText) {
  // Text is split before it is decoded, and at the first "=" only: "%61%3D=%26%2b%3d" gives the
  // name "a=" and the value "&+=". Broken escapes stay as they are, and a decoded zero byte does
  // not end the value.
  static const struct {
    const char* text;
    FormFields fields;
  } cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"weather_info=a=b", {{"weather_info", "a=b"}}},
      {"a==", {{"a", "="}}},
      {"=x", {{"", "x"}}},
      {"flag", {{"flag", ""}}},
      {"a=", {{"a", ""}}},
      {"&&a=1&&", {{"a", "1"}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"t=a+b%20c", {{"t", "a b c"}}},
      {"%61%3D=%26%2b%3d", {{"a=", "&+="}}},
      {"p=%E2%82%AC", {{"p", "\xE2\x82\xAC"}}},
      {"n=%00x", {{"n", std::string("\0x", 2)}}},
      {"bad=%zz%4%", {{"bad", "%zz%4%"}}},
      {"cut=%4", {{"cut", "%4"}}},
  };
  for (const auto& c : cases) {
    FormFields fields;
    AddUrlEncodedFields(c.text, &fields);
    EXPECT_EQ(fields, c.fields) << c.text;
  }
}

TEST(FormFieldsTest, AppendsAfterWhatIsThere) {
  FormFields fields = {{"api", "x"}};
  AddUrlEncodedFields("method=get", &fields);
  FormFields expected = {{"api", "x"}, {"method", "get"}};
  EXPECT_EQ(fields, expected);
}

TEST(FormFieldsTest, UrlPaths) {
  // A "+" stays a plus in a path, unlike in a field. Dots and slashes are decoded but not
  // resolved, so "/%2e%2E/etc" becomes "/../etc".
  static const struct {
    const char* path;
    std::string decoded;
  } cases[] = {
      {"/theme/", "/theme/"},
      {"/a%20b", "/a b"},
      {"/a+b", "/a+b"},
      {"/%2e%2E/etc", "/../etc"},
      {"/a%2fb", "/a/b"},
      {"/%zz%4", "/%zz%4"},
      {"/x%00.png", std::string("/x\0.png", 7)},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUrlPath(c.path), c.decoded) << c.path;
}

TEST(FormFieldsTest, NamesAsSentAndTheLastValue) {
  // The empty piece in "&&" yields no name, but "=x" yields an empty one.
  EXPECT_EQ(EncodedFieldNames("a=1&b%20c=2&&d&=x&a=3"),
            (std::vector<std::string>{"a", "b%20c", "d", "", "a"}));
  FormFields fields;
  AddUrlEncodedFields("a=1&b=2&a=3", &fields);
  ASSERT_NE(FindField(fields, "a"), nullptr);
  EXPECT_EQ(*FindField(fields, "a"), "3");
  // A null pointer tells a missing field from one with an empty value.
  EXPECT_EQ(FindField(fields, "c"), nullptr);
}

}  // namespace
