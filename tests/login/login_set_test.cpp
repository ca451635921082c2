// The login set method: which requests are refused untouched, and which keys an
// accepted request leaves in the settings file.
#include "support/module_fixture.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;
// Expectations are compared directly with what Setting() answers, so it must give this same text
// for a key that the file lacks; a key stored with an empty value is a different outcome.
constexpr const char* kAbsent = "<absent>";

class LoginSetTest : public ModuleTest {
 protected:
  // Puts a blank after each name=value pair, so an empty login_style shows as "login_style= " in a
  // failure message.
  std::string Describe(const Params& params) {
    std::string text;
    for (const auto& [name, value] : params) text += name + "=" + value + " ";
    return text;
  }
};

// One bad value must sink the whole request, so the good values sent beside it may not reach the
// file either.
TEST_F(LoginSetTest, ARefusedValueAnswers4000AndWritesNothing) {
  const Params logoOn = {{"enable_logo_customize", "true"}};
  // "lightdark" runs two accepted words together, so a style has to match as a whole. A colour
  // needs "#" and then three or six hex digits: "#1234" has the wrong length, "#12345g" has six
  // characters but "g" is no hex digit, and the blanks around "#123" are not trimmed away. In the
  // long request near the end, "grey" is the one bad value.
  const std::vector<Params> cases = {
      {{"login_style", "darker"}},
      {{"login_style", ""}},
      {{"login_style", "lightdark"}},
      {{"enable_logo_customize", "true"}, {"logo_type", "default"}, {"logo_path", "a.png"}},
      {{"enable_logo_customize", "1"}, {"logo_type", "share"}, {"logo_path", "a.png"}},
      {{"enable_logo_customize", "true"}, {"logo_position", "top"}},
      {{"enable_background_customize", "true"}, {"background_type", "web"}, {"background_path", "a"}},
      {{"enable_background_customize", "TRUE"}, {"background_position", "middle"}},
      {{"background_color", "#12"}},
      {{"background_color", "#1234"}},
      {{"background_color", "#12345"}},
      {{"background_color", "123456"}},
      {{"background_color", "#12345g"}},
      {{"background_color", " #123"}},
      {{"background_color", "#123 "}},
      {{"background_color", ""}},
      // A switch that is no boolean word is refused, not taken as false.
      {{"enable_logo_customize", "maybe"}},
      {{"enable_logo_customize", ""}, {"login_title", "T"}},
      {{"enable_background_customize", "enabled"}},
      {{"enable_background_customize", "true"}, {"only_background_color", "sometimes"}},
      {{"enable_background_customize", "off"}, {"only_background_color", "y"}},
      // Every other value is good and still nothing may be written.
      {{"login_title", "T"}, {"weather_info", "hide"}, {"login_style", "grey"},
       {"enable_logo_customize", "true"}, {"logo_position", "left"},
       {"enable_background_customize", "true"}, {"background_color", "#000"}},
      {{"login_title", "T"}, {"enable_background_customize", "false"}, {"background_color", "#0000"}},
  };
  for (const Params& params : cases) {
    // Taken anew for each request, so that a wrongful write is blamed on the request that made it
    // and not on later ones.
    const std::string before = SettingsFile();
    ModuleAnswer answer = Login("set", params);
    EXPECT_EQ(answer.errorCode(), 4000) << Describe(params) << answer.body;
    EXPECT_EQ(SettingsFile(), before) << Describe(params);
  }
}

// What is judged depends on the switches. A logo position counts only while the logo switch is
// true, so "nowhere" passes when the switch is false or left out. The colour-only flag needs the
// background switch to be present, with either value, while the colour is stored even without it.
TEST_F(LoginSetTest, AnAcceptedRequestLeavesTheseKeys) {
  struct Case {
    Params params;
    Keys expected;  // kAbsent: the key must not be in the file
  };
  // 2 + 250 + 3 + 45 = 300 bytes. Cutting to 255 first leaves blanks at both ends, and trimming
  // then gives the 250 "x". Trimming before the cut would keep two "z" at the end, so this case
  // pins the order.
  const std::string title300 = "  " + std::string(250, 'x') + "   " + std::string(45, 'z');
  // Switches are stored as "yes" or "no" whichever boolean word was sent, while styles and
  // positions keep the sender's letter case. A type without a path, or a path without a type, is
  // accepted but stores no image number. Turning the background on without the colour-only flag
  // stores that flag as "no".
  const std::vector<Case> cases = {
      {{}, {{"custom_login_title", kAbsent}, {"login_background_customize", kAbsent},
            {"login_only_bgcolor", kAbsent}}},
      {{{"login_title", title300}}, {{"custom_login_title", std::string(250, 'x')}}},
      {{{"login_title", " \t  "}}, {{"custom_login_title", ""}}},
      {{{"weather_info", "abcdefghijklmnopqrst"}}, {{"weather_info", "abcdefghijklmno"}}},
      {{{"login_style", "Dark"}}, {{"login_style", "Dark"}}},
      {{{"login_style", "LIGHT"}}, {{"login_style", "LIGHT"}}},
      {{{"enable_logo_customize", "true"}, {"logo_position", "CENTER"}},
       {{"login_logo_customize", "yes"}, {"login_logo_position", "CENTER"}}},
      {{{"logo_type", "nowhere"}, {"logo_position", "nowhere"}},
       {{"login_logo_customize", kAbsent}, {"login_logo_position", kAbsent}}},
      {{{"enable_logo_customize", "false"}, {"logo_position", "nowhere"},
        {"logo_type", "history"}, {"logo_path", "logo0.png"}},
       {{"login_logo_customize", "no"}, {"login_logo_position", kAbsent},
        {"login_logo_seq", kAbsent}}},
      {{{"enable_logo_customize", "true"}, {"logo_type", "nowhere"}},
       {{"login_logo_customize", "yes"}, {"login_logo_seq", kAbsent}}},
      {{{"enable_logo_customize", "true"}, {"logo_path", "logo0.png"}},
       {{"login_logo_customize", "yes"}, {"login_logo_seq", kAbsent}}},
      {{{"enable_background_customize", "true"}, {"background_type", "history"},
        {"background_position", "Tile"}, {"background_color", "#abc"}},
       {{"login_background_customize", "yes"}, {"login_only_bgcolor", "no"},
        {"login_background_position", "Tile"}, {"login_background_color", "#abc"},
        {"login_background_type", kAbsent}, {"login_background_seq", kAbsent}}},
      {{{"enable_background_customize", "false"}, {"background_color", "#A1b2C3"},
        {"background_position", "nowhere"}, {"only_background_color", "true"}},
       {{"login_background_customize", "no"}, {"login_background_color", "#A1b2C3"},
        {"login_only_bgcolor", "yes"}, {"login_background_position", kAbsent}}},
      {{{"enable_background_customize", "true"}, {"only_background_color", "true"}},
       {{"login_background_customize", "yes"}, {"login_only_bgcolor", "yes"}}},
      {{{"only_background_color", "true"}},
       {{"login_only_bgcolor", kAbsent}, {"login_background_customize", kAbsent}}},
      // Without its switch the colour-only flag is not used, so not judged.
      {{{"only_background_color", "maybe"}},
       {{"login_only_bgcolor", kAbsent}, {"login_background_customize", kAbsent}}},
      {{{"enable_logo_customize", "yes"}}, {{"login_logo_customize", "yes"}}},
      {{{"enable_logo_customize", "ON"}, {"logo_position", "left"}},
       {{"login_logo_customize", "yes"}, {"login_logo_position", "left"}}},
      {{{"enable_logo_customize", "No"}}, {{"login_logo_customize", "no"}}},
      {{{"enable_background_customize", "Off"}, {"only_background_color", "on"}},
       {{"login_background_customize", "no"}, {"login_only_bgcolor", "yes"}}},
      {{{"enable_background_customize", "YES"}, {"only_background_color", "0"}},
       {{"login_background_customize", "yes"}, {"login_only_bgcolor", "no"}}},
      {{{"background_color", "#fff"}},
       {{"login_background_color", "#fff"}, {"login_background_customize", kAbsent},
        {"login_only_bgcolor", kAbsent}}},
  };
  for (const Case& c : cases) {
    // A key left by an earlier case would survive a request that does not mention it and break the
    // kAbsent checks. The result is ignored because the file may not exist yet.
    unlink("/etc/vexoinfo.conf");
    ModuleAnswer answer = Login("set", c.params);
    ASSERT_TRUE(answer.success()) << Describe(c.params) << answer.body;
    EXPECT_TRUE(answer.data().isNull()) << Describe(c.params) << answer.body;
    for (const auto& [key, value] : c.expected) {
      EXPECT_EQ(Setting(key), value) << Describe(c.params) << " key " << key;
    }
  }
}

// A value longer than its key's bound is cut after the last whole UTF-8
// character that fits, so that what is stored, and answered, is still text.
TEST_F(LoginSetTest, ALongValueIsCutAfterAWholeCharacter) {
  const std::string e = "\xC3\xA9";                // 2 bytes
  const std::string euro = "\xE2\x82\xAC";         // 3 bytes
  const std::string smile = "\xF0\x9F\x98\x80";   // 4 bytes
  const std::string fiveEuros = euro + euro + euro + euro + euro;
  struct Case {
    // Names the value in the request and in the answer to "get"; the file's own name for it
    // differs for the title.
    const char* param;
    const char* key;
    std::string sent;
    std::string stored;
  };
  // The bounds are 255 bytes for the title and 15 for weather_info. 254 + 2 bytes make 256 and the
  // cut would split the last character, so 254 stay; 253 + 2 + "z" make 256 as well, but there the
  // first 255 end on a whole character. A blank in front of a dropped character becomes the last
  // one and is trimmed too, which leaves 253.
  const Case cases[] = {
      {"login_title", "custom_login_title", std::string(254, 'a') + e, std::string(254, 'a')},
      {"login_title", "custom_login_title", std::string(253, 'a') + e + "z",
       std::string(253, 'a') + e},
      {"login_title", "custom_login_title", std::string(253, 'a') + euro, std::string(253, 'a')},
      {"login_title", "custom_login_title", std::string(252, 'a') + smile, std::string(252, 'a')},
      {"login_title", "custom_login_title", std::string(251, 'a') + smile + "z",
       std::string(251, 'a') + smile},
      {"login_title", "custom_login_title", std::string(253, 'a') + " " + e,
       std::string(253, 'a')},
      {"weather_info", "weather_info", std::string(14, 'w') + e, std::string(14, 'w')},
      {"weather_info", "weather_info", std::string(12, 'w') + smile, std::string(12, 'w')},
      {"weather_info", "weather_info", std::string(11, 'w') + smile, std::string(11, 'w') + smile},
      {"weather_info", "weather_info", fiveEuros + euro, fiveEuros},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Login("set", {{c.param, c.sent}}).success()) << c.sent;
    EXPECT_EQ(Setting(c.key), c.stored) << c.sent;
    EXPECT_EQ(Login("get").data()[c.param], c.stored) << c.sent;
  }
}

TEST_F(LoginSetTest, ARequestWithoutTheBackgroundSwitchKeepsTheBackgroundAsItIs) {
  // Both flags must be "yes" beforehand, or a request that resets them to "no" could not be told
  // from one that keeps them.
  ASSERT_TRUE(Login("set", {{"enable_background_customize", "true"},
                            {"only_background_color", "true"},
                            {"background_color", "#123456"}})
                  .success());
  // These requests build on one file: the flags are checked after each, the colour and title only
  // after the last, so later requests must also keep what earlier ones stored.
  for (const Params& params : std::vector<Params>{{{"login_title", "Only the title"}},
                                                  {{"background_color", "#654321"}},
                                                  {{"enable_logo_customize", "false"}}}) {
    ASSERT_TRUE(Login("set", params).success()) << Describe(params);
    EXPECT_EQ(Setting("login_background_customize"), "yes") << Describe(params);
    EXPECT_EQ(Setting("login_only_bgcolor"), "yes") << Describe(params);
  }
  EXPECT_EQ(Setting("login_background_color"), "#654321");
  EXPECT_EQ(Setting("custom_login_title"), "Only the title");
  EXPECT_TRUE(Login("get").data()["enable_background_customize"].asBool());
}

TEST_F(LoginSetTest, ATitleCannotAddAKeyOfItsOwn) {
  // Holds the characters that could end a line or a quoted value. Written raw, its second line
  // would be read as a key of its own with the value 1.
  const std::string title = "Line one\nother_key=1\r\n\"quoted\" \\ back";
  ASSERT_TRUE(Login("set", {{"login_title", title}}).success());
  EXPECT_EQ(Setting("custom_login_title"), title);
  EXPECT_EQ(Login("get").data()["login_title"], title);
  EXPECT_EQ(Setting("other_key"), kAbsent);
  const std::string file = SettingsFile();
  // Searches the raw text for the key after a newline; the rfind below can match only at position
  // 0, so together they cover every place where a line can start.
  EXPECT_EQ(file.find("\nother_key"), std::string::npos) << file;
  EXPECT_NE(file.rfind("other_key", 0), 0u) << file;
}

}  // namespace
