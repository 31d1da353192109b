// The tool settings file: defaults of a missing key, the mapping policy, the text
// flags and the shown slot count.
#include "ui/mainpage/ToolSettings.h"

#include "platform/Profile.h"
#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

// Each test writes a settings file and reads it back through the settings functions, checking the
// value returned for missing, valid and odd texts. Where a function also stores something, the
// file is read again through the profile call to see what was left in it.
class ToolSettingsTest : public mainpagetest::MainPageFixture {
 protected:
  // Writes the file anew, so a key not passed is missing and nothing carries over from the
  // previous case.
  void Settings(const std::string& lines) {
    WriteFile("Configuration/System/MPToolSetting.ini", "[General Info]\r\n" + lines);
  }
};

TEST_F(ToolSettingsTest, MissingKeysTakeTheirDefaults) {
  Settings("BuildVersion=1.0\r\n");
  EXPECT_EQ(ReadU2AMode(), 1);
  EXPECT_EQ(ReadSlotNumber(), 8);
  EXPECT_EQ(ReadMappingType(), kMappingByHub);
  EXPECT_FALSE(ReadMappingLock());
  EXPECT_FALSE(ReadToolFlag("KeepSN"));
  EXPECT_EQ(ReadToolText("TestStation"), "");
}

TEST_F(ToolSettingsTest, MappingTypeOutsideThePoliciesMeansNone) {
  // A stored value that is out of range or no number gives no mapping, unlike a missing key, which
  // gives mapping by hub.
  const struct {
    const char* stored;
    int policy;
  } cases[] = {{"0", kMappingNone}, {"1", kMappingByHub}, {"2", kMappingByDriveNo},
               {"3", kMappingNone}, {"-1", kMappingNone}, {"x", kMappingNone}};
  for (const auto& c : cases) {
    Settings(std::string("MappingType=") + c.stored + "\r\n");
    EXPECT_EQ(ReadMappingType(), c.policy) << c.stored;
  }
}

TEST_F(ToolSettingsTest, TextFlagsAreSetOnlyByExactlyOne) {
  // The text is compared after trimming, not read as a number: " 1 " sets the flag, "01" does not.
  const struct {
    const char* stored;
    bool set;
  } cases[] = {{"1", true}, {" 1 ", true}, {"0", false}, {"01", false}, {"11", false}, {"true", false}, {"", false}};
  for (const auto& c : cases) {
    Settings(std::string("KeepSN=") + c.stored + "\r\nShort=" + c.stored + "\r\nLockIniFile=" + c.stored + "\r\n");
    EXPECT_EQ(ReadToolFlag("KeepSN"), c.set) << "'" << c.stored << "'";
    EXPECT_EQ(ReadToolFlag("Short"), c.set) << "'" << c.stored << "'";
    EXPECT_EQ(ReadToolFlag("LockIniFile"), c.set) << "'" << c.stored << "'";
  }
  // The last case left this key empty, so the "1" read back comes from this write.
  WriteToolFlag("Short", true);
  EXPECT_EQ(plat::GetProfileString("General Info", "Short", "", kToolSettingPath), "1");
}

TEST_F(ToolSettingsTest, UnknownSlotCountShowsAndStoresTwentyFour) {
  const struct {
    const char* stored;
    int shown;
    const char* after;
  } cases[] = {{"8", 8, "8"}, {"16", 16, "16"}, {"24", 24, "24"}, {"12", 24, "24"}, {"32", 24, "24"}};
  for (const auto& c : cases) {
    Settings(std::string("SlotNumber=") + c.stored + "\r\n");
    // The call also corrects the file: with 12 stored it returns 24, and the key then reads "24".
    EXPECT_EQ(SettleSlotNumber(), c.shown) << c.stored;
    EXPECT_EQ(plat::GetProfileString("General Info", "SlotNumber", "", kToolSettingPath), c.after) << c.stored;
  }
}

}  // namespace
