// The compact JSON writer against JsonCpp's own StreamWriter with the settings
// the envelopes used to be written with: the two must agree byte for byte.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json_compact.h"
#include "jsoncpp_envelope_settings.h"

namespace VEXO {
namespace {

// JsonCpp's text for `value`. With "indentation" "" JsonCpp still writes a
// value's comments, unterminated "//" ones too, which breaks the text; the
// compact writer leaves them out, as JsonCpp does with "commentStyle" "None".
std::string JsonCppText(const Json::Value& value, const char* commentStyle = "All") {
  Json::StreamWriterBuilder settings = JsonCppEnvelopeSettings();
  // Replaces whatever comment style the shared settings carry, so the caller's choice decides; the
  // other settings stay as the envelopes use them.
  settings["commentStyle"] = commentStyle;
  return Json::writeString(settings, value);
}

std::string CompactText(const Json::Value& value) {
  std::string text;
  // The writer appends, so the text has to start empty for the comparison to see this value alone.
  AppendCompactJson(value, &text);
  return text;
}

Json::Value Array(std::vector<Json::Value> items) {
  // Starting from arrayValue makes an empty list an empty array; a default Json::Value would stay
  // null and be written as such.
  Json::Value array(Json::arrayValue);
  for (Json::Value& item : items) array.append(std::move(item));
  return array;
}

Json::Value Object(std::vector<std::pair<std::string, Json::Value>> members) {
  Json::Value object(Json::objectValue);
  // A name given twice keeps only its last value, since operator[] finds the member already there.
  // The order of the list does not matter either, because JsonCpp sorts the members by key.
  for (auto& member : members) object[member.first] = std::move(member.second);
  return object;
}

// Every byte below 0x20, then DEL and the bytes above it.
std::string AwkwardBytes() {
  std::string bytes;
  for (int c = 0; c < 0x20; ++c) bytes.push_back(static_cast<char>(c));
  // The counter is an int because a byte could never reach the bound 0x100. The two loops give 32
  // + 129 = 161 bytes, and those from 0x80 up, in rising order, are not valid UTF-8.
  for (int c = 0x7f; c < 0x100; ++c) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// The scalar pieces that the tables and the random values are made of.
std::vector<Json::Value> Scalars() {
  const double kInfinity = std::numeric_limits<double>::infinity();
  // The numbers sit at the limits of each integer type and of double, and 0, 0.0 and -0.0 are
  // separate because the type and the sign can change the text. The string with NULs is given its
  // length, 11, so that the last NUL counts too. The broken one holds a cut-off sequence, two
  // bytes that UTF-8 never uses and an encoded surrogate.
  return {
      Json::Value(),
      Json::Value(true),
      Json::Value(false),
      Json::Value(0),
      Json::Value(-1),
      Json::Value(std::numeric_limits<Json::Int>::min()),
      Json::Value(std::numeric_limits<Json::Int>::max()),
      Json::Value(std::numeric_limits<Json::UInt>::max()),
      Json::Value(std::numeric_limits<Json::Int64>::min()),
      Json::Value(std::numeric_limits<Json::Int64>::max()),
      Json::Value(std::numeric_limits<Json::UInt64>::max()),
      Json::Value(0.0),
      Json::Value(-0.0),
      Json::Value(1.0),
      Json::Value(-2.5),
      Json::Value(0.1),
      Json::Value(1.0 / 3.0),
      Json::Value(1e20),
      Json::Value(1e-7),
      Json::Value(123456789012345678.0),
      Json::Value(std::numeric_limits<double>::max()),
      Json::Value(std::numeric_limits<double>::lowest()),
      Json::Value(std::numeric_limits<double>::min()),
      Json::Value(std::numeric_limits<double>::denorm_min()),
      Json::Value(std::nan("")),
      Json::Value(kInfinity),
      Json::Value(-kInfinity),
      Json::Value(""),
      Json::Value("plain text"),
      Json::Value("\" \\ \b \f \n \r \t"),
      Json::Value(AwkwardBytes()),
      Json::Value(std::string("nul\0inside\0", 11)),
      Json::Value("a/b </script>"),
      Json::Value("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
      Json::Value("broken \xc3 \xff\xfe \xed\xa0\x80 utf-8"),
  };
}

TEST(JsonCompactTest, ScalarsAsJsonCppWritesThem) {
  for (const Json::Value& value : Scalars()) {
    EXPECT_EQ(CompactText(value), JsonCppText(value)) << JsonCppText(value);
  }
}

TEST(JsonCompactTest, ArraysAndObjectsAsJsonCppWritesThem) {
  std::vector<Json::Value> longArray;
  // The numbers 0 to 39000 take 187 digits and 39 commas, far more than JsonCpp puts on one line,
  // so its writer takes the path that splits an array over several lines.
  for (int i = 0; i < 40; ++i) longArray.emplace_back(i * 1000);
  // The order row is sorted by unsigned bytes: "", "B", "a", "ab", "a\x7f", "b", "~" and last the
  // two-byte letter. Comparing signed chars would put that letter before the plain ones. The
  // escape row has a key with a NUL inside and another that equals its first three bytes, which
  // must stay two members.
  struct {
    const char* name;
    Json::Value value;
  } cases[] = {
      {"empty array", Json::Value(Json::arrayValue)},
      {"empty object", Json::Value(Json::objectValue)},
      {"array of scalars", Array(Scalars())},
      {"array past one line", Array(longArray)},
      {"empty ones nested", Array({Json::Value(Json::arrayValue), Json::Value(Json::objectValue),
                                   Array({Json::Value(Json::arrayValue)})})},
      {"keys in JsonCpp's order",
       Object({{"b", 1}, {"a", 2}, {"ab", 3}, {"B", 4}, {"", 5}, {"\xc3\xa9", 6}, {"~", 7},
               {"a\x7f", 8}})},
      {"keys needing escapes",
       Object({{"quote\"", 1}, {"line\nbreak", 2}, {std::string("nul\0key", 7), 3},
               {std::string("nul", 3), 4}, {"\x01", 5}})},
      {"nested",
       Object({{"list", Array({Object({{"x", Array({})}, {"y", Object({})}}), Json::Value("s")})},
               {"inner", Object({{"deeper", Object({{"deepest", Array({1, 2.5, "3"})}})}})}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompactText(c.value), JsonCppText(c.value)) << c.name;
  }
}

TEST(JsonCompactTest, CommentsAreNotWritten) {
  // The same commented value goes into an array and under a key, so both places are checked for
  // stray comments.
  Json::Value commented("value");
  commented.setComment(std::string("// before"), Json::commentBefore);
  commented.setComment(std::string("// after"), Json::commentAfterOnSameLine);
  commented.setComment(std::string("/* last */"), Json::commentAfter);
  const Json::Value value = Array({commented, Object({{"key", commented}})});
  EXPECT_EQ(CompactText(value), JsonCppText(value, "None"));
  // The literal text pins the result by itself, so the test does not rest on JsonCpp's "None"
  // style alone.
  EXPECT_EQ(CompactText(value), "[\"value\",{\"key\":\"value\"}]");
}

TEST(JsonCompactTest, KeepsWhatTheStringHeld) {
  // Left open on purpose: the writer must add after this prefix, neither clearing it nor closing
  // the brace.
  std::string text = "{\"data\":";
  AppendCompactJson(Array({1, "two"}), &text);
  EXPECT_EQ(text, "{\"data\":[1,\"two\"]");
}

// A value of up to `depth` levels, from the scalar pieces and from strings of
// bytes picked among the awkward ones and plain letters.
Json::Value RandomValue(std::mt19937* random, int depth) {
  // Static, so the pieces are built once and not again for each node of each random value.
  static const std::vector<Json::Value> kScalars = Scalars();
  static const std::string kBytes = AwkwardBytes() + "\"\\/azAZ09 ";
  auto pick = [random](size_t count) {
    // The distribution includes both ends, hence count - 1. A count of 0 would wrap round to the
    // largest size_t, so callers pass at least 1.
    return std::uniform_int_distribution<size_t>(0, count - 1)(*random);
  };
  auto randomText = [&] {
    std::string text;
    // The length is drawn once, 0 to 7, and then each byte separately, so most texts are broken
    // UTF-8 and some are empty.
    for (size_t length = pick(8); length > 0; --length) text.push_back(kBytes[pick(kBytes.size())]);
    return text;
  };
  // At depth 0 the choice is forced to a scalar, which ends the recursion; starting from 4, at
  // most four containers nest. Above that, 0 to 3 pick a scalar, a text, an array or an object
  // with equal chance.
  switch (depth > 0 ? pick(4) : 0) {
    case 0:
      return kScalars[pick(kScalars.size())];
    case 1:
      return Json::Value(randomText());
    case 2: {
      Json::Value array(Json::arrayValue);
      for (size_t count = pick(6); count > 0; --count) array.append(RandomValue(random, depth - 1));
      return array;
    }
    default: {
      Json::Value object(Json::objectValue);
      for (size_t count = pick(6); count > 0; --count) {
        // Random keys can repeat, the empty one above all, and a repeat replaces the earlier
        // member, so the object may end up with fewer members than were drawn.
        object[randomText()] = RandomValue(random, depth - 1);
      }
      return object;
    }
  }
}

TEST(JsonCompactTest, RandomValuesAsJsonCppWritesThem) {
  // A fixed seed, so each run with the same standard library tries the same 400 values and a
  // reported index leads back to the same value.
  std::mt19937 random(20261224);
  for (int i = 0; i < 400; ++i) {
    Json::Value value = RandomValue(&random, 4);
    // ASSERT stops at the first mismatch, so one fault does not flood the log with hundreds of
    // long texts.
    ASSERT_EQ(CompactText(value), JsonCppText(value)) << "value " << i;
  }
}

}  // namespace
}  // namespace VEXO
