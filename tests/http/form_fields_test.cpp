// Reading urlencoded text into fields, as both front ends do for query
// strings and urlencoded bodies.
#include "front/form_fields.h"

#include <gtest/gtest.h>

namespace {

// Each row is split before it is decoded: in "%61%3D=%26%2b%3d" only the bare = separates, so the
// name is "a=" and the value "&+=". Malformed escapes stay as they were sent, and the "%00" row
// builds its value with a length of 2, since a plain literal would end at the NUL.
TEST(FormFieldsTest, UrlEncodedText) {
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
  // Starting with a field already present makes the test fail if parsing clears its output first.
  FormFields fields = {{"api", "x"}};
  AddUrlEncodedFields("method=get", &fields);
  FormFields expected = {{"api", "x"}, {"method", "get"}};
  EXPECT_EQ(fields, expected);
}

}  // namespace
