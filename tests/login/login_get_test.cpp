// The login get method: defaults for what is unset, and how stored text becomes
// strings, switches and numbers.
#include "support/module_fixture.h"

#include <unistd.h>

#include <climits>

namespace {

class LoginGetTest : public ModuleTest {
 protected:
  // A failed request is recorded here but does not stop the test; the caller then compares
  // whatever data the answer has.
  Json::Value Get() {
    ModuleAnswer answer = Login("get");
    EXPECT_TRUE(answer.success()) << answer.body;
    return answer.data();
  }
};

TEST_F(LoginGetTest, WithoutSettingsFileEveryMemberHasItsDefault) {
  unlink("/etc/vexoinfo.conf");
  // Json::Value compares types too: a "0" string or a 0.0 would not match.
  EXPECT_EQ(Get(), DefaultLoginSettings());
}

// Styles tpl1 and tpl2 read as "light", tpl3 and tpl4 as "dark", and other spellings, "TPL3"
// included, come back as stored. A switch is true only for "yes" in any case. A number is read
// from its leading digits, after blanks and a sign: "12abc" is 12, "abc" is 0, and values out of
// range stop at INT_MAX or INT_MIN.
TEST_F(LoginGetTest, StoredTextIsConvertedByTheMembersType) {
  struct Case {
    const char* key;
    const char* stored;
    const char* member;
    // A Json::Value rather than a string, so that a switch has to come back as a bool and a number
    // as an int.
    Json::Value expected;
  };
  const Case cases[] = {
      {"custom_login_title", "  Hello, \"world\"  ", "login_title", "  Hello, \"world\"  "},
      {"weather_info", "hide", "weather_info", "hide"},
      {"login_style", "tpl1", "login_style", "light"},
      {"login_style", "tpl2", "login_style", "light"},
      {"login_style", "tpl3", "login_style", "dark"},
      {"login_style", "tpl4", "login_style", "dark"},
      {"login_style", "TPL3", "login_style", "TPL3"},
      {"login_style", "Dark", "login_style", "Dark"},
      {"login_style", "tpl5", "login_style", "tpl5"},
      {"login_logo_customize", "YES", "enable_logo_customize", true},
      {"login_logo_customize", "yes", "enable_logo_customize", true},
      {"login_logo_customize", "no", "enable_logo_customize", false},
      {"login_logo_customize", "", "enable_logo_customize", false},
      {"login_logo_customize", "yess", "enable_logo_customize", false},
      {"login_background_customize", "Yes", "enable_background_customize", true},
      {"login_only_bgcolor", "yEs", "only_background_color", true},
      {"login_only_bgcolor", "true", "only_background_color", false},
      {"login_logo_position", "nowhere", "logo_position", "nowhere"},
      {"login_background_position", "tile", "background_position", "tile"},
      {"login_background_color", "#abc", "background_color", "#abc"},
      {"login_logo_seq", "12abc", "logo_seq", 12},
      {"login_logo_seq", "abc", "logo_seq", 0},
      {"login_logo_seq", "-3", "logo_seq", -3},
      {"login_logo_seq", "  +7", "logo_seq", 7},
      {"login_logo_seq", "99999999999", "logo_seq", INT_MAX},
      {"login_background_seq", "-99999999999", "background_seq", INT_MIN},
      {"login_background_seq", "", "background_seq", 0},
  };
  // Settings stay in place from row to row. That does no harm, since a row overwrites its own key
  // and looks only at the member fed by it.
  for (const Case& c : cases) {
    SetSetting(c.key, c.stored);
    EXPECT_EQ(Get()[c.member], c.expected) << c.key << "=\"" << c.stored << "\"";
  }
}

TEST_F(LoginGetTest, AMissingKeyLeavesTheOthersRead) {
  // Start from no file, so that the two keys set next are the only ones stored.
  unlink("/etc/vexoinfo.conf");
  SetSetting("weather_info", "hide");
  SetSetting("login_background_seq", "5");
  Json::Value result = Get();
  EXPECT_EQ(result["login_title"], "");
  EXPECT_EQ(result["weather_info"], "hide");
  EXPECT_EQ(result["background_seq"], 5);
  // The unset keys still have their members: the answer has the same eleven however few are
  // stored. This comes after the reads because indexing a non-const Json::Value adds a missing
  // member as null, but such a null would already have failed its own comparison.
  EXPECT_EQ(result.size(), 11u);
}

TEST_F(LoginGetTest, ALongStoredValueIsCutTo255Bytes) {
  SetSetting("custom_login_title", std::string(300, 't'));
  EXPECT_EQ(Get()["login_title"], std::string(255, 't'));
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// A settings file edited by hand, as people write it (blanks around "="), with
// bytes that are no UTF-8: the answer carries U+FFFD for each bad run, and a
// value cut by the 255-byte read ends after a whole character.
TEST_F(LoginGetTest, AHandEditedFileIsAnsweredAsValidUtf8) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const std::string smile = "\xF0\x9F\x98\x80";
  struct Case {
    const char* key;
    const char* member;
    std::string stored;
    std::string expected;
  };
  // How many U+FFFD come out depends on the bytes. A sequence that merely stops early, \xE2\x82,
  // gives one. The overlong \xC0\x80, the surrogate \xED\xA0\x80 and \xF4\x90\x80\x80, which is
  // past U+10FFFF, give one for each byte. The literal before "A" is split because A would
  // otherwise be read as another hex digit. For the cut, 150 two-byte characters are 300 bytes:
  // 255 hold 127 whole ones and a stray byte, which is dropped. Likewise 63 four-byte characters
  // take 252 bytes and three are dropped.
  const Case cases[] = {
      {"custom_login_title", "login_title", "caf\xC3\xA9 " + smile, "caf\xC3\xA9 " + smile},
      {"custom_login_title", "login_title", "caf\xC3", "caf" + bad},
      {"custom_login_title", "login_title", "\xC3(", bad + "("},
      {"custom_login_title", "login_title", "\x80x\xFF", bad + "x" + bad},
      {"custom_login_title", "login_title", "\xC0\x80", bad + bad},
      {"custom_login_title", "login_title", "\xED\xA0\x80", bad + bad + bad},
      {"custom_login_title", "login_title", "\xE2\x82", bad},
      {"custom_login_title", "login_title", "\xE2\x82" "A", bad + "A"},
      {"custom_login_title", "login_title", "\xF4\x90\x80\x80", bad + bad + bad + bad},
      {"custom_login_title", "login_title", Repeat("\xC3\xA9", 150), Repeat("\xC3\xA9", 127)},
      {"custom_login_title", "login_title", Repeat(smile, 70), Repeat(smile, 63)},
      {"custom_login_title", "login_title", std::string(254, 'a') + "\xFF",
       std::string(254, 'a') + bad},
      {"weather_info", "weather_info", "\xFE" "hide", bad + "hide"},
      {"login_style", "login_style", "dark\xC3", "dark" + bad},
      {"login_logo_position", "logo_position", "\xFF" "left", bad + "left"},
      {"login_background_color", "background_color", "#\xC3\xC3", "#" + bad + bad},
  };
  for (const Case& c : cases) {
    // The file is written whole, not through SetSetting, to get the blanks around "=" and to leave
    // nothing of the previous row. The 255-byte limit is on the stored value: 254 letters and \xFF
    // fit, and the answer is then 257 bytes long.
    WriteFile("/etc/vexoinfo.conf",
              std::string("# edited by hand\n") + c.key + " = \"" + c.stored + "\"\n");
    EXPECT_EQ(Get()[c.member], c.expected) << c.key << " = " << c.stored;
  }
}

}  // namespace
