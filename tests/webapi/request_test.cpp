// How a request's text parameters are read as strings, integers and booleans,
// with and without a validator, required or optional.
#include <gtest/gtest.h>

#include "webapi.h"

namespace VEXO {
namespace {

// Each test fills a fresh APIRequest through SetParam or AddFile and checks what comes back. The
// GetAndCheck calls return an APIParameter with three separate facts: IsSet says whether the
// parameter was sent, IsInvalid whether it was refused, and Get gives the value. Tables drive the
// first three tests, and their expectations print the row's text so that a failure can be traced
// to it. The validators share the counter gChecks, which a test sets to zero before the calls it
// counts.
TEST(RequestTest, IntegerText) {
  struct {
    const char* text;
    bool invalid;
    // Refused texts expect 0. The lowest int is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit in a 32-bit int.
    int value;
  } cases[] = {
      {"0", false, 0},
      {"-0", false, 0},
      {"42", false, 42},
      {"007", false, 7},
      {"-17", false, -17},
      {"2147483647", false, 2147483647},
      {"-2147483648", false, -2147483647 - 1},
      {"2147483648", true, 0},
      {"-2147483649", true, 0},
      {"99999999999999999999", true, 0},
      {"+5", true, 0},
      {" 1", true, 0},
      {"1 ", true, 0},
      {"", true, 0},
      {"-", true, 0},
      {"--1", true, 0},
      {"abc", true, 0},
      {"12abc", true, 0},
      {"0x10", true, 0},
      {"1e3", true, 0},
      {"1.0", true, 0},
  };
  for (const auto& c : cases) {
    APIRequest request;
    request.SetParam("n", c.text);
    // The parameter is optional here, yet unreadable text is still invalid: being optional excuses
    // only absence.
    APIParameter<int> n = request.GetAndCheckInt("n", PARAM_OPTIONAL, nullptr);
    EXPECT_TRUE(n.IsSet()) << '"' << c.text << '"';
    EXPECT_EQ(n.IsInvalid(), c.invalid) << '"' << c.text << '"';
    // No partly read number may leak out: "12abc" gives 0, not 12, and "2147483648" gives 0 rather
    // than a wrapped or clamped value.
    EXPECT_EQ(n.Get(), c.value) << '"' << c.text << '"';
  }
}

// The whole text must be one of the accepted words, in any mix of cases. "onn" and "of" guard
// against matching by prefix, and "01" is refused although "007" is a valid integer.
TEST(RequestTest, BooleanText) {
  struct {
    const char* text;
    bool invalid;
    bool value;
  } cases[] = {
      {"true", false, true},   {"TRUE", false, true},   {"True", false, true},
      {"1", false, true},      {"yes", false, true},    {"YES", false, true},
      {"on", false, true},     {"On", false, true},     {"false", false, false},
      {"FaLsE", false, false}, {"0", false, false},     {"no", false, false},
      {"NO", false, false},    {"off", false, false},   {"OFF", false, false},
      {"", true, false},       {" true", true, false},  {"true ", true, false},
      {"2", true, false},      {"t", true, false},      {"01", true, false},
      {"y", true, false},      {"n", true, false},      {"enabled", true, false},
      {"onn", true, false},    {"of", true, false},     {"yes!", true, false},
  };
  for (const auto& c : cases) {
    APIRequest request;
    request.SetParam("b", c.text);
    APIParameter<bool> b = request.GetAndCheckBool("b", PARAM_REQUIRED, nullptr);
    EXPECT_TRUE(b.IsSet()) << '"' << c.text << '"';
    EXPECT_EQ(b.IsInvalid(), c.invalid) << '"' << c.text << '"';
    // A refused text and a valid "off" both give false, so only IsInvalid tells them apart.
    EXPECT_EQ(b.Get(), c.value) << '"' << c.text << '"';
  }
}

// Validators that record whether they ran, so a test can tell that a value the
// host could not read never reaches one.
int gChecks = 0;
// The comma operator counts the run first and then yields the verdict.
bool AcceptAll(const int&) { return ++gChecks, true; }
bool RefuseAll(const int&) { return ++gChecks, false; }
// The empty string passes with size 0, while "abcdef" is refused with size 6.
bool AcceptShort(const std::string& s) { return ++gChecks, s.size() < 4; }

// An absent parameter is invalid exactly when it is required, and its validator does not run. For
// "5" the validator runs once and decides; for "x" it does not run, since there is no integer to
// hand it.
TEST(RequestTest, NecessityAndValidator) {
  struct {
    const char* value;  // null: the parameter is absent
    PARAM_NECESSITY necessity;
    APIRequest::IntCheck check;
    bool set;
    bool invalid;
    int checks;  // how often the validator ran
  } cases[] = {
      {nullptr, PARAM_REQUIRED, nullptr, false, true, 0},
      {nullptr, PARAM_OPTIONAL, nullptr, false, false, 0},
      {nullptr, PARAM_REQUIRED, AcceptAll, false, true, 0},
      {nullptr, PARAM_OPTIONAL, RefuseAll, false, false, 0},
      {"5", PARAM_REQUIRED, nullptr, true, false, 0},
      {"5", PARAM_OPTIONAL, AcceptAll, true, false, 1},
      {"5", PARAM_OPTIONAL, RefuseAll, true, true, 1},
      {"x", PARAM_OPTIONAL, AcceptAll, true, true, 0},
      {"x", PARAM_REQUIRED, RefuseAll, true, true, 0},
  };
  for (const auto& c : cases) {
    APIRequest request;
    // Skipping SetParam is what makes the parameter absent; an empty text would count as sent.
    if (c.value != nullptr) request.SetParam("index", c.value);
    // The counter is global, so without this a row would also count the runs of the rows before
    // it.
    gChecks = 0;
    APIParameter<int> index = request.GetAndCheckInt("index", c.necessity, c.check);
    std::string row = std::string(c.value ? c.value : "<absent>") + " necessity " +
                      std::to_string(c.necessity);
    EXPECT_EQ(index.IsSet(), c.set) << row;
    EXPECT_EQ(index.IsInvalid(), c.invalid) << row;
    EXPECT_EQ(gChecks, c.checks) << row;
    if (!c.set) {
      EXPECT_EQ(index.Get(), 0) << row;
    }
  }
}

TEST(RequestTest, StringsAreTakenAsSent) {
  APIRequest request;
  request.SetParam("empty", "");
  request.SetParam("long", "abcdef");
  request.SetParam("title", " a \"b\"\n");
  gChecks = 0;
  APIParameter<std::string> empty = request.GetAndCheckString("empty", PARAM_REQUIRED, AcceptShort);
  EXPECT_TRUE(empty.IsSet());
  EXPECT_FALSE(empty.IsInvalid());
  EXPECT_EQ(empty.Get(), "");
  APIParameter<std::string> refused = request.GetAndCheckString("long", PARAM_OPTIONAL, AcceptShort);
  EXPECT_TRUE(refused.IsInvalid());
  // A string that its validator refuses can still be read, unlike integer text that could not be
  // parsed, which gives 0.
  EXPECT_EQ(refused.Get(), "abcdef");
  // One run each for "empty" and "long"; an empty value that was sent still goes to the validator.
  EXPECT_EQ(gChecks, 2);
  EXPECT_EQ(request.GetAndCheckString("title", PARAM_OPTIONAL, nullptr).Get(), " a \"b\"\n");
  APIParameter<std::string> missing = request.GetAndCheckString("none", PARAM_OPTIONAL, nullptr);
  EXPECT_FALSE(missing.IsSet());
  EXPECT_EQ(missing.Get(), "");
}

TEST(RequestTest, RawParametersFilesAndUser) {
  APIRequest request("alice", "/home/alice/.prefs");
  request.SetParam("login_title", "first");
  // Setting the same name again replaces the first value.
  request.SetParam("login_title", "second");
  request.AddFile("image", "cat.png", "/tmp/upload-1");

  EXPECT_EQ(request.GetParam("login_title", Json::Value()), Json::Value("second"));
  EXPECT_TRUE(request.GetParam("absent", Json::Value()).isNull());
  EXPECT_EQ(request.GetParam("absent", Json::Value("d")), Json::Value("d"));
  // An uploaded file is seen as two parameters: its own name under the field's name, and its
  // temporary path under that name with "_tmp" added.
  EXPECT_EQ(request.GetParam("image", Json::Value()).asString(), "cat.png");
  EXPECT_EQ(request.GetParam("image_tmp", Json::Value()).asString(), "/tmp/upload-1");
  EXPECT_EQ(request.GetLoginUserName(), "alice");
  EXPECT_EQ(request.GetPreferenceDir(), "/home/alice/.prefs");
}

}  // namespace
}  // namespace VEXO
