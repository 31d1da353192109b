// The parameter file the page writes: a golden file per station, the round trip
// page -> param.ini -> page, the per-station sections and values, and the keys a
// save writes only when the file lacks them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "ui/settings/PageChoices.h"
#include "ui/settings/RecipeReader.h"
#include "ui/settings/RecipeSave.h"
#include "ui/settings/RecipeWriter.h"
#include "ui/settings/SettingsFixture.h"
#include "ui/settings/StationRules.h"

using namespace settings;
using plat::ini::IniDocument;
using settingstest::SettingsFixture;

namespace {

std::string GoldenPath(int station) {
  return FormatText("%s/tests/ui/settings/golden/param_%s.ini", FERRO_SOURCE_DIR,
                    GetStationFolderName(station).c_str());
}

class RecipeFileTest : public SettingsFixture {
 protected:
  void SetStation(int station) {
    WriteToolSettings("TestStation=" + GetStationName(station) + "\r\nCheckBinFileName=0\r\n");
  }

  // A page for `station` with a value in every field the file carries, as the
  // station's layout lets an operator set it.
  SettingsPageState StationPage(int station) {
    SettingsPageState page = Page(station);
    ControllerChosen(page);
    page.flashRow = 1;
    ShowFlashInfo(page);
    const bool burnIn = IsBurnInStation(station);
    page.workingOrder = "WO240301";
    page.modelName = "QX SSD 256G";
    page.serial = {"AB000001", "AB999999", "AB######", 8, true, 1, 3};
    page.fwName = "QXF10A";
    page.deviceType = station == kStationEraseMP ? kDeviceType25Lite : 6;
    page.sataSpeed = 1;
    page.totalCapacity = "256GB";
    page.ddrSize = "64";
    page.setSsdSize = true;
    page.ssdSize = "240";
    page.devslp = page.industrialSpec = page.putThermalSensor = page.onlyDoIsp = true;
    page.forceToErase = station % 2 == 0;
    page.checkBurnInMark = station == kStationQC;
    page.checkSelfBurnInTable = station != kStationUpdateFW;
    page.checkKeepRdtResult = true;
    page.disableSmartC4 = page.disableSmartC7 = page.disableSmartC2 = true;
    page.resetSmartAfterMp = IsMpStation(station);
    page.skipSdr = burnIn;
    page.enableSsc = true;
    page.boardType = 4;
    page.flashInterface = 2;
    page.maxBadPercent = 7;
    page.rdtMaxBadPercent = 5;
    page.rdtEraseFailPercent = 3;
    page.rdtProgramFailPercent = 4;
    page.rdtReadFailPercent = 6;
    page.fixedTemperature = 26;
    if (burnIn) {
      page.eccThreshold = 0x30;
      page.slcEccThreshold = 0x18;
    }
    page.maxCapacity = 20;  // 256
    page.minCapacity = 25;  // 128
    page.testingCycle = page.slcTestingCycle = burnIn;
    if (burnIn) {
      page.loop = "6";
      page.slcLoop = "9";
    }
    page.ceMapEnable = true;
    page.ceMap = 0x0103;
    ApplyStationValues(page);
    return page;
  }
};

// The file each station's page writes is byte for byte the checked-in one, and
// loading it gives the page back. FERRO_UPDATE_GOLDEN=1 writes the files anew.
TEST_F(RecipeFileTest, GoldenFileAndRoundTripForEveryStation) {
  const bool update = std::getenv("FERRO_UPDATE_GOLDEN") != nullptr;
  for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
    SCOPED_TRACE(GetStationName(station));
    std::remove((dir_.path() + "/param.ini").c_str());
    SetStation(station);
    SettingsPageState page = StationPage(station);
    ASSERT_TRUE(SaveParameterFile(page, true));
    const std::string written = ReadFile("param.ini");
    if (update) {
      std::ofstream(GoldenPath(station), std::ios::binary) << written;
    } else {
      std::ifstream in(GoldenPath(station), std::ios::binary);
      std::ostringstream golden;
      golden << in.rdbuf();
      EXPECT_EQ(written, golden.str());
    }
    EXPECT_EQ(plat::GetProfileString("General Info", "TestStation", "", kToolSettingPath), GetStationName(station));

    SettingsPageState loaded = Page(station);
    LoadParameterFile(loaded);
    // A count whose box is off is written empty, which the burn-in reads as 0.
    if (!page.testingCycle) page.loop = "0";
    if (!page.slcTestingCycle) page.slcLoop = "0";
    EXPECT_EQ(settingstest::DescribePage(loaded), settingstest::DescribePage(page));
  }
  EXPECT_EQ(boxes_->Count(), 0u);
}

// Where each per-station flag goes and what it holds, with every box checked and
// with none.
TEST_F(RecipeFileTest, PerStationSectionsAndValues) {
  struct Expect {
    const char* section;  // "@" for the station's own section
    const char* key;
    const char* on;   // with every box checked ("-" not written)
    const char* off;  // with none
  };
  struct Row {
    int station;
    std::vector<Expect> keys;
  };
  const Row rows[] = {
      {kStationEraseAll,
       {{"@", "ForceToErase", "1", "0"},
        {"Options", "SkipScanBad", "0", "0"},
        {"Options", "Do_BurnIn_PreTest", "0", "0"},
        {"Options", "Check_RDT_Table", "1", "0"},
        {"Options", "CheckBBT", "1", "0"},
        {"RDT", "Do_RDT", "0", "0"},
        {"@", "EraseType", "-", "-"},
        {"Options", "DoBurnInTest", "0", "0"},
        {"Options", "AfterMpDoResetSMART", "0", "0"},
        {"RDT", "only_do_Flash", "0", "0"},
        {"RDT", "Enable_Set_Cycle", "0", "0"},
        {"RDT", "Cycle", "", ""},
        {"RDT", "ECC_threshold", "-", "-"}}},
      {kStationRDT,
       {{"@", "ForceToErase", "1", "0"},
        {"@", "SkipScanBad", "0", "0"},
        {"@", "Do_BurnIn_PreTest", "1", "0"},
        {"Options", "Check_RDT_Table", "1", "0"},
        {"@", "Do_RDT", "1", "1"},
        {"RDT", "Do_RDT", "1", "1"},
        {"RDT", "only_do_Flash", "1", "0"},
        {"RDT", "Enable_Set_Cycle", "1", "0"},
        {"RDT", "Cycle", "6", ""},
        {"RDT", "Enable_Set_Cycle_SLC", "1", "0"},
        {"RDT", "Cycle_SLC", "9", ""},
        {"RDT", "ECC_threshold", "30", "-"},
        {"RDT", "SLC_ECC_threshold", "18", "-"}}},
      {kStationRDTResult, {{"Options", "ForceToErase", "1", "0"}, {"@", "ForceToErase", "-", "-"}}},
      {kStationMP,
       {{"@", "ForceToErase", "1", "0"},
        {"@", "Do_BurnIn_PreTest", "1", "0"},
        {"@", "Check_RDT_Table", "1", "0"},
        {"Options", "CheckBBT", "1", "0"},
        {"@", "EraseType", "-", "1"},
        {"Options", "AfterMpDoResetSMART", "1", "0"},
        {"RDT", "Do_RDT", "0", "0"},
        {"@", "Do_RDT", "-", "-"}}},
      {kStationReMP, {{"@", "CheckBBT", "1", "0"}, {"@", "Check_RDT_Table", "1", "0"}, {"@", "EraseType", "-", "1"}}},
      {kStationEraseMP,
       {{"@", "ForceToErase", "1", "0"},
        {"@", "Do_BurnIn_PreTest", "1", "0"},
        {"@", "EraseType", "-", "1"},
        {"Options", "FlashODT", "0", "0"},
        {"Options", "End_REB_Duty", "16", "16"}}},
      {kStationQC,
       {{"Options", "ForceToErase", "1", "0"},
        {"Options", "DoBurnInTest", "1", "0"},
        {"Options", "Check_RDT_Table", "0", "0"},
        {"Options", "AfterMpDoResetSMART", "0", "0"}}},
      {kStationUpdateFW,
       {{"@", "ForceToErase", "1", "0"},
        {"Options", "Do_BurnIn_PreTest", "0", "0"},
        {"Options", "Check_RDT_Table", "1", "0"},
        {"RDT", "Do_RDT", "0", "0"}}},
      {kStationReRDT,
       {{"@", "SkipScanBad", "0", "0"},
        {"@", "Do_BurnIn_PreTest", "1", "0"},
        {"@", "Do_RDT", "1", "1"},
        {"RDT", "Do_RDT", "1", "1"},
        {"RDT", "only_do_Flash", "1", "0"}}},
  };
  for (const Row& row : rows) {
    for (bool on : {true, false}) {
      SCOPED_TRACE(GetStationName(row.station) + (on ? " on" : " off"));
      SettingsPageState page = Page(row.station);
      page.flashRow = 1;
      page.totalCapacity = "256GB";
      page.deviceType = row.station == kStationEraseMP ? kDeviceType25Lite : 0;
      page.forceToErase = page.checkBurnInMark = page.burnInPreTest = page.checkSelfBurnInTable = on;
      page.checkKeepRdtResult = page.resetSmartAfterMp = page.skipSdr = page.testingCycle = page.slcTestingCycle = on;
      page.loop = "6";
      page.slcLoop = "9";
      page.eccThreshold = on ? 0x30 : 0;
      page.slcEccThreshold = on ? 0x18 : 0;
      RecipeFlash flash;
      std::string message;
      ASSERT_TRUE(ResolveRecipeFlash(page, flash, message)) << message;
      IniDocument doc;
      WriteRecipe(page, flash, doc);
      for (const Expect& e : row.keys) {
        const std::string section = std::string(e.section) == "@" ? GetStationFolderName(row.station) : e.section;
        const std::string expected = on ? e.on : e.off;
        const auto value = doc.Get(section, e.key);
        if (expected == "-") {
          EXPECT_FALSE(value.has_value()) << section << " " << e.key;
        } else {
          EXPECT_EQ(value.value_or("(absent)"), expected) << section << " " << e.key;
        }
      }
    }
  }
}

// Seeded keys keep what the file holds; only a file that lacks them (or holds them
// empty) gets the default or the box. Keys the page does not write stay.
TEST_F(RecipeFileTest, SeededKeysSurviveASave) {
  WriteFile("param.ini",
            "[General Info]\r\nMaxCurrent=400\r\n"
            "[Flash Info]\r\nFlh_SingleCE_Capacity=0\r\n"
            "[Device Info]\r\nIndustrial Specification=\r\n"
            "[Options]\r\nDEVSLP_Enable=0\r\nPut_Thermal_Sensor=1\r\nAutoCapacity_Enable=1\r\n"
            "AutoCapacity_SizeArray=240,256\r\nSkipBuildFAT=0\r\n"
            "[RDT]\r\nRDT_WrRdPattern0=00000000\r\nSkipFLH_SortCheck_QX=1\r\nRDT_Reverse_Test=1\r\n"
            "[Smart_Array]\r\nByte_0=c4\r\n");
  SettingsPageState page = Page(kStationMP);
  page.flashRow = 1;
  page.totalCapacity = "128GB";
  page.devslp = true;             // the file has the key: it stays 0
  page.putThermalSensor = false;  // the file has the key: it stays 1
  page.industrialSpec = true;     // empty in the file: the box decides
  page.onlyDoIsp = true;          // absent: the box decides
  ASSERT_TRUE(SaveParameterFile(page, false));
  const std::string p = ".\\param.ini";
  auto value = [&](const char* section, const char* key) {
    return plat::GetProfileString(section, key, "(absent)", p);
  };
  EXPECT_EQ(value("General Info", "MaxCurrent"), "400");
  EXPECT_EQ(value("Options", "DEVSLP_Enable"), "0");
  EXPECT_EQ(value("Options", "Put_Thermal_Sensor"), "1");
  EXPECT_EQ(value("Device Info", "Industrial Specification"), "1");
  EXPECT_EQ(value("Options", "OnlyDoISP"), "1");
  EXPECT_EQ(value("Options", "SkipBuildFAT"), "0");
  EXPECT_EQ(value("Options", "MP_EraseCheckStatus"), "0");
  EXPECT_EQ(value("Options", "AutoCapacity_SizeArray"), "240,256");  // not reset: AutoCapacity_Enable was there
  EXPECT_EQ(value("RDT", "RDT_WrRdPattern0"), "00000000");
  EXPECT_EQ(value("RDT", "RDT_WrRdPattern1"), "(absent)");  // seeded only together with pattern 0
  EXPECT_EQ(value("RDT", "SkipFLH_EraseTest_QX"), "(absent)");
  EXPECT_EQ(value("RDT", "FLH_ReadRetryTest_QX"), "1");
  EXPECT_EQ(value("RDT", "RDT_Reverse_Test"), "1");
  EXPECT_EQ(value("Smart_Array", "Byte_0"), "c4");
  // 128 GB of a 256 GB part in 8 packages: 4 packages of 32 GB; "0" is rewritten.
  EXPECT_EQ(value("Flash Info", "Flh_Capacity"), "131072");
  EXPECT_EQ(value("Flash Info", "Flh_Number"), "4");
  EXPECT_EQ(value("Flash Info", "Flh_SingleCE_Capacity"), "32768");

  // A second save with other boxes changes none of the seeded keys.
  ASSERT_TRUE(plat::WritePrivateProfileString("Flash Info", "Flh_SingleCE_Capacity", "20000", p.c_str()));
  page.onlyDoIsp = false;
  page.totalCapacity = "64GB";
  ASSERT_TRUE(SaveParameterFile(page, false));
  EXPECT_EQ(value("Options", "OnlyDoISP"), "1");
  EXPECT_EQ(value("Flash Info", "Flh_Number"), "2");
  EXPECT_EQ(value("Flash Info", "Flh_SingleCE_Capacity"), "20000");
}

}  // namespace
