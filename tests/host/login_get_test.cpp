// The login API's get through the test fixture: a new state gives the defaults,
// and settings written into the settings file come back converted.
#include "module_fixture.h"

namespace {

using LoginGetThroughFixture = ModuleTest;

TEST_F(LoginGetThroughFixture, ANewStateGivesTheElevenDefaults) {
  EXPECT_EQ(Setting("login_style"), "<absent>");
  ModuleAnswer answer = Login("get");
  ASSERT_EQ(answer.status, 200) << answer.body;
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(answer.headers, "Content-Type: application/json\r\n\r\n");
  EXPECT_EQ(answer.data(), DefaultLoginSettings()) << answer.body;
}

TEST_F(LoginGetThroughFixture, ReadsWhatTheSettingsFileHolds) {
  SetSetting("login_style", "tpl3");
  SetSetting("login_logo_customize", "YES");
  SetSetting("login_logo_seq", "12abc");
  EXPECT_EQ(Setting("login_logo_seq"), "12abc");
  EXPECT_NE(SettingsFile().find("login_style"), std::string::npos);
  EXPECT_NE(ReadFile(state + "/etc/vexoinfo.conf").find("login_style"), std::string::npos)
      << "the settings file lives in the state";
  ModuleAnswer answer = Login("get");
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(answer.data()["login_style"], "dark");
  EXPECT_EQ(answer.data()["enable_logo_customize"], true);
  EXPECT_EQ(answer.data()["logo_seq"], 12);
}

}  // namespace
