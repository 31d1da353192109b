/*
 * Checks how a chip enable number is turned into a flash position, and which chip enables a map
 * lists. The lookup takes two steps: the tool settings name a map file and a section, and that
 * section's F lines list the CE items. The fixture writes both files into a temporary current
 * folder and drops the profile cache after each write, so that the next lookup reads the new text.
 */
#include "device/FlashMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/Profile.h"
#include "support/TempDir.h"

namespace {

class FlashMapTest : public ::testing::Test {
 protected:
  void Configure(const std::string& typeFile, const std::string& ceType) {
    dir_.write("Configuration/System/MPToolSetting.ini",
               "[General Info]\r\nFlashTypeFile=" + typeFile + "\r\nFlashCEType=" + ceType + "\r\n");
    plat::InvalidateProfileCache();
  }
  void WriteMap(const std::string& sectionBody) {
    // The extra section is a decoy: a lookup that ignored the section name would find CE8 and CE9.
    dir_.write("Configuration/Flash Map Cfg/Map_A.ini", "[Other]\r\nF0=CE8,CE9;\r\n[TwoFlash]\r\n" + sectionBody);
    plat::InvalidateProfileCache();
  }

  testsupport::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(FlashMapTest, ChipEnableToFlashPosition) {
  Configure(" Map_A.ini ", "TwoFlash");
  WriteMap("F0=CE0,CE1;\r\nF1= CE2,CE3; \r\n");
  const struct {
    int ce;
    const char* named;
    const char* number;
  } cases[] = {
      {0, "F0", "0"}, {1, "F0", "0"}, {2, "F1", "1"},
      {3, "F1", "1"}, {4, "", ""},    {8, "", ""},  // listed only in another section
      {15, "", ""},   {16, "", ""},   {-1, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFlashIndexOfCe(c.ce, false), c.named) << c.ce;
    EXPECT_EQ(GetFlashIndexOfCe(c.ce, true), c.number) << c.ce;
  }
  // Bit n stands for CEn, so CE0 to CE3 give 0x000F. The decoy section would have added 0x0300.
  EXPECT_EQ(GetFlashMapCeBitmap(), 0x000F);
}

TEST_F(FlashMapTest, ListScanning) {
  Configure("Map_A.ini", "TwoFlash");
  // CE10 and CE11 give 0x0400 + 0x0800 = 0x0C00. The F0 and F3 case shows that missing positions
  // between them do not end the search.
  const struct {
    const char* section;
    uint16_t bitmap;
  } cases[] = {
      {"F0=CE1;CE2,\r\n", 0x0002},  // ";" ends the scan: CE2 stays out
      {"F0=CE0,CE1,CE2,CE3;\r\n", 0x000F},
      {"F0=CE10,CE11;\r\n", 0x0C00},  // CE1 is not read into CE10
      {"F0=CE0,\r\nF3=CE15;\r\n", 0x8001},
      {"F0=CE0,\r\nF1=CE0,CE4,\r\n", 0x0011},
      {"F2=ce5,\r\n", 0x0000},  // items are upper-case
      {"F0=\r\nF1=CE7;\r\n", 0x0080},
      {"", 0x0000},
  };
  for (const auto& c : cases) {
    WriteMap(c.section);
    EXPECT_EQ(GetFlashMapCeBitmap(), c.bitmap) << c.section;
  }

  WriteMap("F0=CE0,\r\nF1=CE0,CE4,\r\n");
  EXPECT_EQ(GetFlashIndexOfCe(0, false), "F0");  // the first position wins
  EXPECT_EQ(GetFlashIndexOfCe(4, false), "F1");
}

TEST_F(FlashMapTest, NotConfigured) {
  WriteMap("F0=CE0,CE1;\r\n");
  for (const auto& [typeFile, ceType] :
       {std::pair{"", "TwoFlash"}, std::pair{"Map_A.ini", ""}, std::pair{"Missing.ini", "TwoFlash"},
        std::pair{"Map_A.ini", "NoSuchSection"}}) {
    // A blank setting, a missing file and an unknown section all end in the same empty result.
    Configure(typeFile, ceType);
    EXPECT_EQ(GetFlashIndexOfCe(0, false), "") << typeFile << "/" << ceType;
    EXPECT_EQ(GetFlashMapCeBitmap(), 0) << typeFile << "/" << ceType;
  }
  // Leaves no cached settings from this temporary folder for later tests.
  plat::InvalidateProfileCache();
}

}  // namespace
