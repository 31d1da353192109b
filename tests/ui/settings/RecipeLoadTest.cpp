// Loading the working parameter file into the page: how each stored form is read
// back, the values a station fixes, and a missing file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/settings/RecipeReader.h"
#include "ui/settings/SettingsFixture.h"

using namespace settings;
using settingstest::SettingsFixture;

namespace {

class RecipeLoadTest : public SettingsFixture {
 protected:
  // The page after loading a param.ini of these lines (station MP unless set).
  SettingsPageState Load(const std::string& lines) {
    WriteFile("param.ini", lines);
    SettingsPageState page = Page();
    LoadParameterFile(page);
    return page;
  }
};

TEST_F(RecipeLoadTest, StoredFormsReadBack) {
  struct Case {
    const char* lines;
    std::function<int(const SettingsPageState&)> field;
    int expected;
  };
  auto temperature = [](const SettingsPageState& p) { return p.fixedTemperature; };
  auto rdtRatio = [](const SettingsPageState& p) { return p.rdtMaxBadPercent; };
  auto deviceType = [](const SettingsPageState& p) { return p.deviceType; };
  auto sataSpeed = [](const SettingsPageState& p) { return p.sataSpeed; };
  auto ceMap = [](const SettingsPageState& p) { return p.ceMapEnable ? p.ceMap : -1; };
  auto maxBad = [](const SettingsPageState& p) { return p.maxBadPercent; };
  auto maxCapacity = [](const SettingsPageState& p) { return p.maxCapacity; };
  auto sameSerial = [](const SettingsPageState& p) { return static_cast<int>(p.useSameSerialNum); };
  auto board = [](const SettingsPageState& p) { return p.boardType; };
  auto clock = [](const SettingsPageState& p) { return static_cast<int>(p.useFlashClk200); };
  auto eraseFail = [](const SettingsPageState& p) { return p.rdtEraseFailPercent; };
  const Case cases[] = {
      {"[Options]\r\nFixedTemperature=FF\r\n", temperature, 0},  // "none" in capitals: the first entry stays
      {"[Options]\r\nFixedTemperature=1\r\n", temperature, 1},   // "Internal"
      {"[Options]\r\nFixedTemperature=1a\r\n", temperature, 26},
      {"[Options]\r\nFixedTemperature=ff\r\n", temperature, 0},
      {"[RDT]\r\nRDT_Plane_MaxBadBlkRatio_QX=4\r\nRDT_En_AutoCap_MaxBadPercent=0\r\n", rdtRatio, 5},
      {"[RDT]\r\nRDT_Plane_MaxBadBlkRatio_QX=0\r\nRDT_En_AutoCap_MaxBadPercent=1\r\n", rdtRatio, 1},  // "Auto"
      {"[RDT]\r\nRDT_Plane_MaxBadBlkRatio_QX=250\r\n", rdtRatio, 100},
      {"[RDT]\r\nRDT_Plane_MaxBadBlkRatio_QX=\r\n", rdtRatio, 0},
      {"[RDT]\r\nRDT_MaxEraseBadBlkRatio=12\r\n", eraseFail, 12},
      {"[Device Info]\r\nSSD Size=2.5\"\r\n", deviceType, 0},
      {"[Device Info]\r\nSSD Size=2.5 lite\r\n", deviceType, 10},  // before the 2.5" form, case ignored
      {"[Device Info]\r\nSSD Size=m.2\r\n", deviceType, 6},
      {"[Device Info]\r\nSSD Size=BGA_NAND_uSSD\r\n", deviceType, 5},
      {"[Device Info]\r\nSSD Size=Module\r\n", deviceType, 2},
      {"[Device Info]\r\nSSD Size=U.2\r\n", deviceType, 2},  // any other text
      {"[Device Info]\r\nSATASpeed=3\r\n", sataSpeed, 2},
      {"[Device Info]\r\nSATASpeed=0\r\n", sataSpeed, -1},
      {"[Options]\r\nCHCEMap=103\r\n", ceMap, 0x103},  // CE0, CE1 of channel 0 and CE0 of channel 1
      {"[Options]\r\nCHCEMap=0\r\n", ceMap, -1},
      {"[Options]\r\nScan_MaxBadPercent=150\r\n", maxBad, 99},
      {"[Options]\r\nMaxCapacity=256\r\n", maxCapacity, 20},
      {"[Options]\r\nMaxCapacity=255\r\n", maxCapacity, 38},  // not in the list: "0"
      {"", sameSerial, 0},  // AutoIncreseSerialNum reads 1 when absent, as the flows read it
      {"[Options]\r\nAutoIncreseSerialNum=0\r\n", sameSerial, 1},
      {"[Options]\r\nAutoIncreseSerialNum=1\r\n", sameSerial, 0},
      {"[Device Info]\r\nMP_BoardType=9\r\n", board, 9},  // kept up to 15
      {"[Device Info]\r\nMP_BoardType=16\r\n", board, 0},
      {"[Flash Info]\r\nFlash Clock=200\r\n", clock, 1},
      {"[Flash Info]\r\nFlash Clock=Default\r\n", clock, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.field(Load(c.lines)), c.expected) << c.lines;
}

TEST_F(RecipeLoadTest, ControllerFirmwareVersionAndSizes) {
  SettingsPageState page = Load(
      "[Device Info]\r\nControllerType=qx7310-B\r\nISP_CodeVersion=CU2.7\r\n"
      "[Flash Info]\r\nFlh_Capacity=131072\r\nCurrent_DeviceSize=2097152\r\n"
      "[Options]\r\nSetSSDSize=1800\r\n");
  EXPECT_TRUE(page.controllerSelected);
  EXPECT_EQ(page.controllerKind, 11);
  EXPECT_EQ(FwVersionText(page.mpFwVersion), "CU2.7");
  EXPECT_TRUE(page.needVeloxMLC);  // second character "U"
  EXPECT_EQ(page.sataSpeed, -1);   // no SATASpeed: no entry
  EXPECT_EQ(page.ddrSize, "32");
  EXPECT_EQ(page.totalCapacity, "2TB");  // Current_DeviceSize before Flh_Capacity
  EXPECT_TRUE(page.setSsdSize);
  EXPECT_EQ(page.ssdSize, "1800");
  EXPECT_EQ(page.mpBinPath, settingstest::kMpBin);  // the first image of .\FW\MP\ when unset
  EXPECT_EQ(page.burnInBinPath, settingstest::kBurnInBin);

  page = Load(
      "[Device Info]\r\nControllerType=XX7310\r\nISP_CodeVersion=CU2.7\r\n[Flash Info]\r\nFlh_Capacity=262144\r\n");
  EXPECT_FALSE(page.controllerSelected);
  EXPECT_FALSE(page.needVeloxMLC);
  EXPECT_EQ(FwVersionText(page.mpFwVersion), "AM000");  // the lists as the page opens
  EXPECT_EQ(page.totalCapacity, "256GB");
}

// A saved package count is scaled to the total capacity; the row is still found
// by its ID.
TEST_F(RecipeLoadTest, FlashRowByIdAndCount) {
  SettingsPageState page =
      Load("[Flash Info]\r\nFlh_ID=98 3c 99 a3 7a 51 08\r\nFlh_Number=8\r\nFlh_Capacity=262144\r\n");
  EXPECT_EQ(page.flashRow, 1);
  EXPECT_EQ(page.flashMaker, "Toshiba");
  page = Load("[Flash Info]\r\nFlh_ID=98 3c 99 a3 7a 51 08\r\nFlh_Number=4\r\nFlh_Capacity=131072\r\n");
  EXPECT_EQ(page.flashRow, 1);
  EXPECT_EQ(page.totalCapacity, "128GB");
  page = Load("[Flash Info]\r\nFlh_ID=2c 88 44 4b a9 00 00\r\nFlh_Number=4\r\n");
  EXPECT_EQ(page.flashRow, 2);  // second ID
  page = Load("[Flash Info]\r\nFlh_ID=11 22 33 44 55 66 77\r\n");
  EXPECT_EQ(page.flashRow, 0);
  EXPECT_EQ(boxes_->Count(), 0u);
}

// Each station's layout fixes some boxes whatever the file says.
TEST_F(RecipeLoadTest, StationFixedBoxes) {
  const std::string all =
      "[Device Info]\r\nControllerType=QX7310\r\nISP_CodeVersion=C01.0\r\n"
      "[Options]\r\nCheck_RDT_Table=1\r\nDo_BurnIn_PreTest=1\r\nCheckBBT=1\r\nDoBurnInTest=1\r\n";
  auto withSections = [&](const char* section) {
    return all + "[" + section + "]\r\nCheck_RDT_Table=1\r\nDo_BurnIn_PreTest=1\r\nCheckBBT=1\r\n";
  };
  struct Case {
    int station;
    bool selfBurnInTable, keepRdtResult, preTest, burnInMark;
  } cases[] = {
      {kStationEraseAll, false, false, false, false},  {kStationRDT, false, false, true, false},
      {kStationRDTResult, false, false, false, false}, {kStationMP, true, false, true, false},
      {kStationReMP, false, true, false, false},       {kStationEraseMP, false, false, false, false},
      {kStationQC, false, false, false, true},         {kStationUpdateFW, true, true, true, false},
      {kStationReRDT, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetStationName(c.station));
    WriteToolSettings("TestStation=" + GetStationName(c.station) + "\r\n");
    const SettingsPageState page = Load(withSections(GetStationFolderName(c.station).c_str()));
    EXPECT_EQ(page.station, c.station);
    EXPECT_EQ(page.checkSelfBurnInTable, c.selfBurnInTable);
    EXPECT_EQ(page.checkKeepRdtResult, c.keepRdtResult);
    EXPECT_EQ(page.burnInPreTest, c.preTest);
    EXPECT_EQ(page.checkBurnInMark, c.burnInMark);
  }
  // In MP the pre-test follows the firmware version: only firmware beginning "C".
  WriteToolSettings("TestStation=MP\r\n");
  EXPECT_FALSE(Load("[Device Info]\r\nControllerType=QX7310\r\nISP_CodeVersion=M01.0\r\n").burnInPreTest);
}

TEST_F(RecipeLoadTest, SerialRuleFromItsFile) {
  WriteFile("drive_c/SATA_Setting.ini",
            "[General Info]\r\nSerialNum=QX0001\r\nSerialNumEnd=QX9999\r\nSerialNumMask=QX####\r\n"
            "SerialNumLength=6\r\nSerialNumAddDate=2\r\nSerialNumDateType=3\r\n");
  SettingsPageState page = Load("");
  EXPECT_EQ(page.serial.start, "QX0001");
  EXPECT_EQ(page.serial.length, 6);
  EXPECT_TRUE(page.serial.addDate);  // anything but "0" adds the date
  EXPECT_EQ(page.serial.dateType, 3);
  EXPECT_EQ(page.serial.datePos, 1);  // default

  // UseLocalSN: the rule lives in MPToolSetting.ini.
  WriteToolSettings("TestStation=MP\r\nUseLocalSN=1\r\nSerialNum=LOCAL01\r\n");
  page = Load("");
  EXPECT_EQ(page.serial.start, "LOCAL01");
  EXPECT_EQ(page.serial.end, "99999999999999999999");
}

TEST_F(RecipeLoadTest, MissingWorkingFile) {
  SettingsPageState page = Page();
  page.workingOrder = "typed";
  page.editMode = true;
  page.messages = {"kept"};
  LoadParameterFile(page);
  EXPECT_TRUE(boxes_->Saw("Cannot find Param File!!"));
  EXPECT_EQ(page.workingOrder, "");
  EXPECT_EQ(page.modelName, "SATA SSD");
  EXPECT_EQ(page.totalCapacity, "0MB");
  EXPECT_EQ(page.flashRow, 0);
  EXPECT_TRUE(page.editMode);  // the page's own state stays
  EXPECT_EQ(page.messages, std::vector<std::string>{"kept"});
  EXPECT_EQ(page.flashRows.size(), 3u);
}

}  // namespace
