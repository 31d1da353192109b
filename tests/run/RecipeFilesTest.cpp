// A recipe file that is not a settings file at all (bytes that are not text, or
// text without a section header) stops the run before any drive is touched, with
// a message naming it; an empty file keeps the defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
#include "run/RecipeFiles.h"

namespace {

namespace fs = std::filesystem;
using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(RecipeTextTest, SettingsAndErrorListTexts) {
  struct Case {
    const char* what;
    std::string text;
    bool settingsRefused;
    bool errorListRefused;
  };
  const Case cases[] = {
      {"empty", "", false, false},
      {"blank lines and comments", "\r\n  \r\n; note\r\n# note\r\n", false, false},
      {"a section", "[Options]\r\nUseBarCode=1\r\n", false, true},
      {"keys before the first section", "a=1\r\n[Options]\r\nb=2\r\n", false, true},
      {"code-page text and an end-of-file mark", "[Info]\r\nName=\xC4\xE3\xBA\xC3\r\n\x1A", false, true},
      {"LF and lone CR line ends", "\n[A]\rk=v\n", false, true},
      {"text without a section", "UseBarCode=1\r\nSerialNum=1\r\n", true, true},
      {"a bracket that never closes", "[Options\r\nk=v\r\n", true, true},
      {"a NUL byte", std::string("[A]\r\nk=v\0w\r\n", 12), true, true},
      {"UTF-16 text", std::string("[\0A\0]\0", 6), true, true},
      {"random bytes", RandomBytes(256, 7), true, true},
      {"an error-list row", "I_V01\tIC version not supported\tIC ver error!!\r\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SettingsTextProblem(c.text).has_value(), c.settingsRefused);
    EXPECT_EQ(ErrorListTextProblem(c.text).has_value(), c.errorListRefused);
  }
  EXPECT_EQ(SettingsTextProblem(std::string("[A]\r\n\x01", 6)).value_or(""), "byte 0x01 at offset 5 is not text");
}

class RecipeFilesTest : public LineFlowFixture {
 protected:
  // A copy of the sample recipe set with one file replaced by `text`.
  std::string DamagedRecipes(const std::string& file, const std::string& text) {
    const fs::path copy = fs::path(dir_.path()) / "recipes-copy";
    fs::remove_all(copy);
    fs::copy(linetest::RecipeFolder(), copy, fs::copy_options::recursive);
    std::ofstream(copy / file, std::ios::binary | std::ios::trunc) << text;
    return copy.string();
  }
  bool PrepareFrom(const std::string& recipes, std::string& error) {
    line::FolderPlan plan;
    plan.recipeFolder = recipes;
    plan.toolFolder = dir_.path();
    plan.stationText = "RDTResult";
    plan.station = kStationRDTResult;
    plan.u2a = false;
    plan.slotNumber = 8;
    // Each lays the recipe set afresh, over what a case before changed.
    plan.layRecipesAgain = true;
    if (!line::PrepareToolFolder(plan, laid_, error)) return false;
    g_bU2AMode = 0;
    g_ResultsFilePath = laid_.resultsFile;
    plat::InvalidateProfileCache();
    return true;
  }
};

TEST_F(RecipeFilesTest, AFileThatIsNoSettingsFileStopsTheRunNamingIt) {
  struct Case {
    const char* file;  // in the tool folder
    std::string text;
    const char* refused;  // the name the refusal gives
  };
  const Case cases[] = {
      {"param.ini", RandomBytes(4096, 1), "param.ini"},
      {"Configuration/System/MPToolSetting.ini", RandomBytes(512, 2), "MPToolSetting.ini"},
      {"Configuration/System/MPToolSetting.ini", "TestStation=RDTResult\r\nSlotNumber=8\r\n", "MPToolSetting.ini"},
      {"drive_c/SATA_Setting.ini", RandomBytes(700, 3), "SATA_Setting.ini"},
      {"drive_c/SATA_Setting.ini", "SerialNum=QX0001\r\n", "SATA_Setting.ini"},
      {"Configuration/System/FlashInfo.ini", RandomBytes(300, 4), "FlashInfo.ini"},
      {"Configuration/System/FlashInfo.ini", "TotalCount=3\r\n", "FlashInfo.ini"},
      {"Configuration/System/ErrorCodeList.txt", RandomBytes(300, 5), "ErrorCodeList.txt"},
      {"Configuration/System/ErrorCodeList.txt", "no tabs here\r\n", "ErrorCodeList.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text.substr(0, 20));
    // A laid-out folder keeps its settings from run to run: each case lays them anew.
    for (const Case& other : cases) fs::remove(fs::path(dir_.path()) / other.file);
    Prepare("RDTResult", kStationRDTResult, false);
    dir_.write(c.file, c.text);
    plat::InvalidateProfileCache();
    simtest::SimTestLine line(LineText(8, false, "burnin"), false);
    linetest::FinishBurnIn(line);
    std::vector<PassSlot> slots;
    for (int n = 1; n <= 8; ++n) slots.push_back({n, line.slot(n).DriveNumber()});
    CStationPass pass(slots, laid_.logFolder);
    EXPECT_FALSE(pass.Run());
    EXPECT_NE(pass.Refusal().find(c.refused), std::string::npos) << pass.Refusal();
    EXPECT_NE(pass.Refusal().find("is not a settings file"), std::string::npos) << pass.Refusal();
    for (const auto& slot : pass.Outcomes()) {
      EXPECT_EQ(slot.verdict, "idle") << Describe(slot);
      EXPECT_EQ(slot.code, "H_F8") << Describe(slot);
    }
  }
}

TEST_F(RecipeFilesTest, ADamagedStationPartIsRefusedByItsName) {
  for (const std::string& text : {RandomBytes(1024, 9), std::string("Check_RDT_Table=1\r\n")}) {
    std::string error;
    EXPECT_FALSE(PrepareFrom(DamagedRecipes("stations/03_RDTResult.ini", text), error));
    EXPECT_NE(error.find("03_RDTResult.ini is not a settings file"), std::string::npos) << error;
  }
}

// An empty station part keeps every burn-in limit at its default: the drives of a
// clean burn-in still pass.
TEST_F(RecipeFilesTest, AnEmptyStationPartKeepsTheDefaults) {
  std::string error;
  ASSERT_TRUE(PrepareFrom(DamagedRecipes("stations/03_RDTResult.ini", ""), error)) << error;
  simtest::SimTestLine line(LineText(8, false, "burnin"), false);
  linetest::FinishBurnIn(line);
  for (const auto& slot : RunPass(line)) EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
}

}  // namespace
