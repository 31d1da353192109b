#include "device/StationHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "device/Globals.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "support/TempDir.h"

namespace {

// A tool folder of its own for each test, with the settings file written raw so
// that blanks and quotes reach the reader as an operator would type them.
class StationHelpersTest : public ::testing::Test {
 protected:
  void WriteToolSettings(const std::string& generalInfoLines) {
    dir_.write("Configuration/System/MPToolSetting.ini",
               "[General Info]\r\n" + generalInfoLines + "\r\n[Options]\r\nTestStation=MP\r\n");
    plat::InvalidateProfileCache();
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(StationHelpersTest, StationTextToNumber) {
  const struct {
    const char* line;
    int station;
  } cases[] = {
      {"TestStation=EraseAll", 0},   {"TestStation=RDT", 1},      {"TestStation=RDTResult", 2},
      {"TestStation=CSB", 2},        {"TestStation=0MB", 2},      {"TestStation=MP", 3},
      {"TestStation=ReMP", 4},       {"TestStation=EraseMP", 5},  {"TestStation=QC", 6},
      {"TestStation=FQC", 6},        {"TestStation=UpdateFW", 7}, {"TestStation=ReRDT", 8},
      {"TestStation=\" MP \"", 3},                           // blanks kept by the quotes are trimmed
      {"TestStation=\"\tQC\t\"", 6}, {"TestStation=mp", 1},  // case-sensitive
      {"TestStation=MPX", 1},                                // whole text only
      {"TestStation=RDTResults", 2},                         // read into ten bytes: cut to "RDTResult"
      {"TestStation=", 1},           {"TestStation=Unknown", 1},  {"Other=MP", 1},  // key missing
  };
  for (const auto& c : cases) {
    WriteToolSettings(c.line);
    EXPECT_EQ(GetTestStation(), c.station) << c.line;
  }
}

// What a pass reads once and hands down: the text as the file holds it (ten
// characters at most, blanks kept) and the number GetTestStation gives, taken from
// the text's first nine characters.
TEST_F(StationHelpersTest, TheSettingKeepsItsTextWithItsNumber) {
  const struct {
    const char* line;
    const char* text;
    int station;
  } cases[] = {
      {"TestStation=MP", "MP", 3},
      {"TestStation=\" MP \"", " MP ", 3},
      {"TestStation=RDTResults", "RDTResults", 2},
      {"TestStation=RDTResultsXY", "RDTResults", 2},
      {"TestStation=\"        MP\"", "        MP", 1},  // the number sees "        M"
      {"TestStation=", "", 1},
      {"Other=MP", "", 1},
  };
  for (const auto& c : cases) {
    WriteToolSettings(c.line);
    const StationSetting setting = ReadStationSetting();
    EXPECT_EQ(setting.text, c.text) << c.line;
    EXPECT_EQ(setting.number, c.station) << c.line;
    EXPECT_EQ(GetTestStation(), c.station) << c.line;
  }
}

TEST_F(StationHelpersTest, MissingSettingsFileGivesRdt) {
  plat::InvalidateProfileCache();
  EXPECT_EQ(GetTestStation(), 1);
}

TEST(StationFolderTest, FolderNames) {
  const char* const folders[] = {"01_EraseAll", "02_RDT", "03_RDTResult", "04_MP",   "05_ReMP",
                                 "06_EraseMP",  "07_QC",  "08_UpdateFW",  "09_ReRDT"};
  for (int station = 0; station <= 8; ++station) {
    EXPECT_EQ(GetStationFolderName(station), folders[station]) << station;
  }
  for (int station : {9, 10, 100, -1, -100}) { EXPECT_EQ(GetStationFolderName(station), "05_ReMP") << station; }
}

// The station texts read back as their own station numbers.
TEST_F(StationHelpersTest, StationNamesReadBackAsTheirStations) {
  for (int station = 0; station <= 8; ++station) {
    const std::string name = GetStationName(station);
    WriteToolSettings("TestStation=" + name);
    EXPECT_EQ(GetTestStation(), station) << name;
  }
  EXPECT_EQ(GetStationName(9), "");
  EXPECT_EQ(GetStationName(-1), "");
}

TEST(StationPathsTest, SataSettingOnTheToolFoldersDrive) {
  const std::string saved = g_strToolFolder.Get();
  g_strToolFolder = "D:\\Line\\Tool\\";
  EXPECT_EQ(GetSataSettingPath(), "D:\\SATA_Setting.ini");
  // No drive letter to take (unset, or a host folder): the platform's tool drive.
  const std::string platformDrive = std::string(1, plat::ToolDriveLetter()) + ":\\SATA_Setting.ini";
  for (const char* folder : {"", "/srv/line/tool/", "\\\\server\\tool\\"}) {
    g_strToolFolder = folder;
    EXPECT_EQ(GetSataSettingPath(), platformDrive) << folder;
  }
  g_strToolFolder = saved;
}

TEST_F(StationHelpersTest, LanguageFileBySettingThenByUserLanguage) {
  const std::string eng = ".\\Configuration\\System\\ENG.ini";
  const std::string chs = ".\\Configuration\\System\\CHS.ini";
  const std::string cht = ".\\Configuration\\System\\CHT.ini";
  const struct {
    const char* line;
    std::string expected;
  } chosen[] = {{"Language=1", eng}, {"Language=2", chs}, {"Language=3", cht}};
  for (const auto& c : chosen) {
    WriteToolSettings(c.line);
    EXPECT_EQ(GetLanguageFilePath(), c.expected) << c.line;
  }

  const unsigned lang = plat::UserLanguageId();
  const std::string bySystem = lang == 1028 ? cht : lang == 2052 ? chs : eng;
  for (const char* line : {"Language=0", "Language=4", "Language=-1", "Language=abc", "Other=1"}) {
    WriteToolSettings(line);
    EXPECT_EQ(GetLanguageFilePath(), bySystem) << line;
  }
}

// The program's folder is the tool folder it runs in (the folder of the test's
// file is not): Configuration\Temp, the flash list and the BBT files lie there.
TEST(StationPathsTest, FixedPaths) {
  EXPECT_EQ(GetParamIniPath(), ".\\param.ini");
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  const std::string folder = GetModuleDirectory();
  EXPECT_EQ(folder, dir.path());
  EXPECT_NE(folder, plat::ExecutableFolder());
}

}  // namespace
