// Where the platform layer's own settings come from.
#include "platform/PlatformConfig.h"
#include "platform/PlatformFixture.h"
#include "support/ScopedEnv.h"

using namespace plat;
using testsupport::ScopedEnv;

namespace {

using PlatformConfigTest = PlatformTest;

TEST_F(PlatformConfigTest, EnvironmentThenSettingsFileThenDefault) {
  // A variable inherited from the shell would win over both the file and the default, so it is
  // held unset here.
  ScopedEnv clear("FERRO_SCENARIO", std::nullopt);
  EXPECT_EQ(PlatformSetting("Scenario", "none"), "none");
  // Written after a lookup that found no file, so that miss must not stick. Section and key match
  // in any case, [Other] is ignored, and blanks and quotes are stripped.
  dir.write(kPlatformSettingsFile, "; our settings\n[Other]\nScenario=wrong\n[PLATFORM]\n scenario = \"two slots\" \n");
  EXPECT_EQ(PlatformSetting("Scenario", "none"), "two slots");
  {
    ScopedEnv env("FERRO_SCENARIO", "from env");
    EXPECT_EQ(PlatformSetting("Scenario", "none"), "from env");
  }
  {
    ScopedEnv env("FERRO_SCENARIO", "");
    EXPECT_EQ(PlatformSetting("Scenario", "none"), "") << "a set variable wins even when empty";
  }
  EXPECT_EQ(PlatformSetting("Missing", "dflt"), "dflt");
}

TEST_F(PlatformConfigTest, EnvironmentNameIsTheKeyInUpperCase) {
  // Only letter case changes: the underscore stays and no word breaks are added.
  EXPECT_EQ(PlatformSettingEnvName("DriveRoot_C"), "FERRO_DRIVEROOT_C");
  EXPECT_EQ(PlatformSettingEnvName("ToolDrive"), "FERRO_TOOLDRIVE");
  ScopedEnv env("FERRO_SYSFSROOT", "/x");
  EXPECT_EQ(PlatformSetting("SysfsRoot", ""), "/x");
}

TEST_F(PlatformConfigTest, SettingsFileChangesAreSeen) {
  ScopedEnv clear("FERRO_TRANSPORT", std::nullopt);
  dir.write(kPlatformSettingsFile, "[Platform]\nTransport=sim\n");
  EXPECT_EQ(PlatformSetting("Transport", ""), "sim");
  // No cache reset comes between the reads, so the second lookup itself must notice the rewritten
  // file.
  dir.write(kPlatformSettingsFile, "[Platform]\nTransport=sg\n");
  EXPECT_EQ(PlatformSetting("Transport", ""), "sg");
}

}  // namespace
