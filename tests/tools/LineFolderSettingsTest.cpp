// The runner's keys of a tool folder's settings (TestStation, QX_U2A, SlotNumber)
// are set as the program reads them: a key written by hand in another case, with
// blanks or a tab around its "=", is the one replaced, so the run reads the value
// the runner set and names, and no second key of that name is added.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/StationHelpers.h"
#include "line/LineFolder.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "support/TempDir.h"
#include "tools/RunnerProcess.h"

namespace {

namespace fs = std::filesystem;

using runnertest::ReadText;

void WriteSettingsText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

line::FolderPlan SettingsPlan(const fs::path& tool, int station, bool u2a, int slots) {
  line::FolderPlan plan;
  plan.recipeFolder = std::string(FERRO_SOURCE_DIR) + "/data/recipes";
  plan.toolFolder = tool.string();
  plan.stationText = GetStationName(station);
  plan.station = station;
  plan.u2a = u2a;
  plan.slotNumber = slots;
  return plan;
}

// How many keys named `key` (case ignored) the section holds.
size_t KeysNamed(const std::string& text, const std::string& key) {
  size_t count = 0;
  for (const std::string& k : plat::ini::IniDocument::Parse(text).Keys("General Info"))
    if (plat::ini::EqualsNoCase(k, key)) ++count;
  return count;
}

TEST(LineFolderSettingsTest, TheRunnersKeysAreSetAsTheProgramReadsThem) {
  const struct {
    const char* handWritten;  // replaces TestStation=MP, QX_U2A=0 and SlotNumber=8
    const char* key;
    const char* held;
  } cases[] = {
      {"TestStation = RDTResult\r\nQX_U2A=0\r\nSlotNumber=8", "TestStation", "RDTResult"},
      {"teststation=QC\r\nQX_U2A=0\r\nSlotNumber=8", "TestStation", "QC"},
      {"TestStation\t=RDTResult\r\nQX_U2A=0\r\nSlotNumber=8", "TestStation", "RDTResult"},
      {"TestStation=MP\r\nqx_u2a = 1\r\nSlotNumber=8", "QX_U2A", "1"},
      {"TestStation=MP\r\nQX_U2A=0\r\n  SLOTNUMBER\t= 32", "SlotNumber", "32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handWritten);
    testsupport::TempDir dir;
    const fs::path tool = dir.file("tool");
    line::FolderResult laid;
    std::string error;
    ASSERT_TRUE(line::PrepareToolFolder(SettingsPlan(tool, kStationMP, false, 8), laid, error)) << error;
    const fs::path settings = tool / "Configuration" / "System" / "MPToolSetting.ini";
    std::string text = ReadText(settings);
    const std::string laidKeys = "TestStation=MP\r\nQX_U2A=0\r\nSlotNumber=8";
    ASSERT_NE(text.find(laidKeys), std::string::npos);
    text.replace(text.find(laidKeys), laidKeys.size(), c.handWritten);
    WriteSettingsText(settings, text);

    ASSERT_TRUE(line::PrepareToolFolder(SettingsPlan(tool, kStationMP, false, 8), laid, error)) << error;
    plat::InvalidateProfileCache();
    const std::string file = settings.string();
    EXPECT_EQ(plat::GetProfileString("General Info", "TestStation", "", file), "MP");
    EXPECT_EQ(plat::GetProfileString("General Info", "QX_U2A", "", file), "0");
    EXPECT_EQ(plat::GetProfileString("General Info", "SlotNumber", "", file), "8");
    const std::string now = ReadText(settings);
    for (const char* key : {"TestStation", "QX_U2A", "SlotNumber"}) EXPECT_EQ(KeysNamed(now, key), 1u) << key;
    const std::string said = "MPToolSetting.ini: " + std::string(c.key) + "=" + c.held + " replaced by";
    bool noted = false;
    for (const std::string& note : laid.replaced) noted = noted || note.find(said) != std::string::npos;
    EXPECT_TRUE(noted) << ::testing::PrintToString(laid.replaced);
  }
}

// The working order the log tree is named by is the one the program reads: any
// case and blanks around the key, its own section only.
TEST(LineFolderSettingsTest, TheLogTreeIsNamedByTheWorkingOrderTheProgramReads) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  line::FolderResult laid;
  std::string error;
  ASSERT_TRUE(line::PrepareToolFolder(SettingsPlan(tool, kStationMP, false, 8), laid, error)) << error;
  EXPECT_NE(laid.resultsFile.find("WO_WO0001_MP.txt"), std::string::npos) << laid.resultsFile;
  std::string param = ReadText(tool / "param.ini");
  ASSERT_NE(param.find("WorkingNo=WO0001"), std::string::npos);
  param.replace(param.find("WorkingNo=WO0001"), 16, "workingno = WO0042");
  WriteSettingsText(tool / "param.ini", param);
  ASSERT_TRUE(line::PrepareToolFolder(SettingsPlan(tool, kStationMP, false, 8), laid, error)) << error;
  EXPECT_NE(laid.resultsFile.find("WO_WO0042_MP.txt"), std::string::npos) << laid.resultsFile;
}

}  // namespace
