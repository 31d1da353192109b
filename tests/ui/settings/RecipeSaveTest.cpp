// Create Ini, Save and Save as: what each refuses (leaving every file as it was),
// what each writes, the copy over the working file, and the serial-number rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "device/Globals.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/WriteFaults.h"
#include "ui/settings/RecipeSave.h"
#include "ui/settings/SettingsFixture.h"

using namespace settings;
using settingstest::SettingsFixture;

namespace {

constexpr const char* kOldRecipe = "[General Info]\r\nWorkingNo=OLD\r\n[Smart_Array]\r\nByte_0=c4\r\n";
constexpr const char* kOldToolSettings = "TestStation=MP\r\nCheckBinFileName=0\r\nIniFilePath=.\\old.ini\r\n";

struct Drive {
  uint32_t capacityMb = 262144;
  uint32_t dramMb = 256;
  bool veloxMlc = false;
  bool found = true;
};

FlashDetector Detector(Drive drive) {
  return [drive](SettingsPageState& page) {
    if (!drive.found) return false;
    page.flashCapacity = drive.capacityMb;
    page.dramSize = drive.dramMb;
    page.needVeloxMLC = drive.veloxMlc;
    return true;
  };
}

class RecipeSaveTest : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    WriteToolSettings(kOldToolSettings);
    WriteFile("param.ini", kOldRecipe);
  }
  // An unlocked MP page with a known flash and sizes that match the drive above.
  SettingsPageState EditedPage() {
    SettingsPageState page = Page();
    page.editMode = true;
    page.commandsEnabled = true;
    page.flashRow = 1;
    page.totalCapacity = "256GB";
    page.ddrSize = "256";
    page.workingOrder = " WO-NEW ";
    return page;
  }
  std::string ToolSettings() const { return ReadFile("Configuration/System/MPToolSetting.ini"); }
};

// Every refusal of Create Ini leaves the parameter file and the tool settings byte
// for byte as they were.
TEST_F(RecipeSaveTest, CreateIniRefusalsLeaveEveryFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(SettingsPageState&)> change;
    Drive drive;
    std::string message;
  };
  const Case cases[] = {
      {"bridge mode", [](SettingsPageState&) { g_bU2AMode = 1; }, {}, "Not in Tester mode!!"},
      {"MP BIN",
       [](SettingsPageState& p) { p.mpBinPath = ".\\FW\\MP\\none.bin"; },
       {},
       "Open MP Binary File Failed !!\nMP BIN File: " + plat::ToHostPath(".\\FW\\MP\\none.bin")},
      {"serial number",
       [](SettingsPageState& p) { p.serial.start = "123456789"; },
       {},
       "Key-In serial number Length must <= 8 digital !!"},
      {"no drive", [](SettingsPageState&) {}, {262144, 256, false, false}, "Get Card Info Failed !!!"},
      {"capacity unit",
       [](SettingsPageState& p) { p.totalCapacity = "256"; },
       {},
       "The value Unit of Total Capacity must be MB/GB/TB."},
      {"capacity",
       [](SettingsPageState& p) { p.totalCapacity = "128GB"; },
       {},
       "Key In Total Capacity: 131072MB\n        Not Matched\nCard actually size: 262144MB !!!\n\n"},
      {"capacity, VeloxMLC halves it",
       [](SettingsPageState&) {},
       {262144, 256, true},
       "Key In Total Capacity: 131072MB\n        Not Matched\nCard actually size: 262144MB !!!\n\n"},
      {"DDR size",
       [](SettingsPageState& p) { p.ddrSize = "64"; },
       {},
       "Key In DDR Size: 64MB\n        Not Matched\nDevice used DDR size: 256MB !!!\n\n"},
      {"DDR size not the default, answered No",
       [](SettingsPageState& p) { p.ddrSize = "16"; },
       {262144, 16},
       "DDR setting size Not matched with default."},
      {"Set SSD Size",
       [](SettingsPageState& p) {
         p.setSsdSize = true;
         p.ssdSize = "257";
       },
       {},
       "Set SSD Size: 263168 Can't > device Size: 262144 MB"},
      {"unknown flash", [](SettingsPageState& p) { p.flashRow = 0; }, {}, "Flash Unknown !!"},
      {"total too small for one package",
       [](SettingsPageState& p) { p.totalCapacity = "16GB"; },
       {16384, 256},
       "Total Capacity 16384MB is too small for the flash (8 x 262144MB) !!"},
  };
  boxes_->SetDefaultAnswer(plat::IDNO);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_->Clear();
    g_bU2AMode = 0;
    SettingsPageState page = EditedPage();
    c.change(page);
    EXPECT_FALSE(CreateIni(page, Detector(c.drive)));
    ASSERT_GE(boxes_->Count(), 1u);
    EXPECT_EQ(boxes_->Shown().back().text.rfind(c.message, 0), 0u) << boxes_->Shown().back().text;
    EXPECT_EQ(ReadFile("param.ini"), kOldRecipe);
    EXPECT_EQ(ToolSettings(), std::string("[General Info]\r\n") + kOldToolSettings);
    EXPECT_TRUE(page.commandsEnabled);  // given back after every stop
  }
}

TEST_F(RecipeSaveTest, CreateIniWritesTheRecipe) {
  SettingsPageState page = EditedPage();
  page.serial.start = "123456789";
  page.useSameSerialNum = true;  // a long number is allowed then
  boxes_->SetDefaultAnswer(plat::IDYES);
  ASSERT_TRUE(CreateIni(page, Detector({})));
  EXPECT_EQ(boxes_->Count(), 0u);
  const std::string written = ReadFile("param.ini");
  EXPECT_NE(written.find("[Smart_Array]\r\nByte_0=c4\r\n"), std::string::npos);  // keys the page does not show stay
  EXPECT_EQ(written.rfind("[General Info]\r\nWorkingNo=WO-NEW\r\nModelName=SATA SSD\r\nMaxCurrent=500\r\n", 0), 0u);
  EXPECT_EQ(plat::GetProfileString("General Info", "TestStation", "", kToolSettingPath), "MP");
  EXPECT_EQ(plat::GetProfileString("General Info", "IniFilePath", "", kToolSettingPath), ".\\param.ini");
  EXPECT_EQ(plat::GetProfileString("General Info", "SerialNum", "", "C:\\SATA_Setting.ini"), "123456789");
  // Written: locked and saved as after Save ("Edit" unlocks it, leaving asks nothing).
  EXPECT_FALSE(page.commandsEnabled);
  EXPECT_FALSE(page.editMode);
  EXPECT_TRUE(page.saved);
  EXPECT_EQ(page.messages, std::vector<std::string>{"Create config. ini file OK."});

  // EraseAll compares no sizes; a "DDR not default" question answered Yes goes on.
  WriteToolSettings("TestStation=EraseAll\r\nCheckBinFileName=0\r\n");
  page = EditedPage();
  page.station = kStationEraseAll;
  page.totalCapacity = "8GB";
  EXPECT_FALSE(CreateIni(page, Detector({})));  // 8 GB cannot hold one package of the part
  page.totalCapacity = "256GB";
  page.ddrSize = "64";
  EXPECT_TRUE(CreateIni(page, Detector({262144, 8})));
}

// The "DDR not default" question follows the rule it states: up to 256 GB 256 MB,
// 512 GB 512 MB, 1 TB 1024 MB; a VeloxMLC drive counts at its doubled size.
TEST_F(RecipeSaveTest, CreateIniAsksAboutDdrByTheStatedRule) {
  struct Case {
    const char* total;
    Drive drive;
    const char* ddr;
    bool asked;
  };
  const Case cases[] = {
      {"256GB", {262144, 256}, "256", false},       {"512GB", {524288, 512}, "512", false},
      {"1TB", {1048576, 1024}, "1024", false},      {"256GB", {262144, 32}, "32", true},
      {"512GB", {524288, 256}, "256", true},        {"1TB", {1048576, 512}, "512", true},
      {"512GB", {262144, 512, true}, "512", false},
  };
  boxes_->SetDefaultAnswer(plat::IDNO);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " " + c.ddr);
    boxes_->Clear();
    SettingsPageState page = EditedPage();
    page.totalCapacity = c.total;
    page.ddrSize = c.ddr;
    EXPECT_EQ(CreateIni(page, Detector(c.drive)), !c.asked);
    EXPECT_EQ(boxes_->Saw("DDR setting size Not matched with default."), c.asked);
  }
}

// A save that is refused writes nothing, copies nothing and keeps the page unlocked.
TEST_F(RecipeSaveTest, RefusedSaveChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(SettingsPageState&)> change;
    const char* message;
  } cases[] = {
      {"unknown flash", [](SettingsPageState& p) { p.flashRow = 0; }, "Flash Unknown !!"},
      {"capacity unit", [](SettingsPageState& p) { p.totalCapacity = "256 G"; },
       "The value Unit of Total Capacity must be MB/GB/TB."},
      {"CE map without CE0",
       [](SettingsPageState& p) {
         p.ceMapEnable = true;
         p.ceMap = 0x0102;
       },
       "CH0 CE0 should be checked!!!"},
      {"MP BIN", [](SettingsPageState& p) { p.mpBinPath.clear(); }, "Open MP Binary File Failed !!"},
  };
  for (const Case& c : cases) {
    for (bool saveAs : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (saveAs ? " (save as)" : ""));
      boxes_->Clear();
      SettingsPageState page = EditedPage();
      page.paramPath = ".\\masters\\A.ini";
      c.change(page);
      EXPECT_FALSE(saveAs ? SaveAs(page, ".\\masters\\B.ini") : Save(page));
      EXPECT_TRUE(boxes_->Saw(c.message));
      EXPECT_EQ(ReadFile("param.ini"), kOldRecipe);
      EXPECT_FALSE(plat::FileExists(".\\masters\\A.ini"));
      EXPECT_FALSE(plat::FileExists(".\\masters\\B.ini"));
      EXPECT_EQ(ToolSettings(), std::string("[General Info]\r\n") + kOldToolSettings);
      EXPECT_TRUE(page.editMode);
      EXPECT_FALSE(page.saved);
      EXPECT_TRUE(page.commandsEnabled);
      for (const std::string& line : page.messages) EXPECT_NE(line, "Create config. ini file OK.");
    }
  }
}

TEST_F(RecipeSaveTest, SaveElsewhereCopiesOverTheWorkingFileAndLocks) {
  dir_.write("masters/.keep", "");
  SettingsPageState page = EditedPage();
  page.paramPath = ".\\masters\\QX_983C99A37A5108.ini";
  ASSERT_TRUE(Save(page));
  const std::string saved = ReadFile("masters/QX_983C99A37A5108.ini");
  EXPECT_NE(saved.find("WorkingNo=WO-NEW"), std::string::npos);
  EXPECT_EQ(ReadFile("param.ini"), saved);
  EXPECT_TRUE(page.saved);
  EXPECT_FALSE(page.editMode);
  EXPECT_FALSE(page.commandsEnabled);
  EXPECT_EQ(page.workingOrder, "WO-NEW");  // loaded again from the working file
  EXPECT_EQ(page.messages, std::vector<std::string>{"Create config. ini file OK."});
}

// The working file named in another case, another spelling or through a link is
// saved in place: no second file, no copy of a file onto itself.
TEST_F(RecipeSaveTest, SaveToTheWorkingFileItself) {
  dir_.write("link/.keep", "");
  ASSERT_EQ(::symlink((dir_.path() + "/param.ini").c_str(), (dir_.path() + "/link/param.ini").c_str()), 0);
  for (const std::string& path :
       {std::string(".\\PARAM.INI"), dir_.path() + "/Param.Ini", std::string(".\\link\\param.ini")}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(IsWorkingParamFile(path));
    SettingsPageState page = EditedPage();
    page.paramPath = path;
    page.workingOrder = "WO-" + std::to_string(path.size());
    ASSERT_TRUE(Save(page));
    EXPECT_EQ(plat::ListFolder(".", "*.ini"), std::vector<std::string>{"param.ini"});
    EXPECT_NE(ReadFile("param.ini").find("WorkingNo=" + page.workingOrder), std::string::npos);
    EXPECT_NE(ReadFile("param.ini").find("[Smart_Array]"), std::string::npos);
  }
  EXPECT_FALSE(IsWorkingParamFile(".\\masters\\param.ini"));
}

// Save as starts the chosen file as a copy of the working file, so that the keys
// the page does not write survive, then copies it over the working file.
TEST_F(RecipeSaveTest, SaveAsKeepsTheOtherKeys) {
  dir_.write("masters/B.ini", "[Stale]\r\nKey=1\r\n");
  SettingsPageState page = EditedPage();
  ASSERT_TRUE(SaveAs(page, ".\\masters\\B.ini"));
  const std::string saved = ReadFile("masters/B.ini");
  EXPECT_NE(saved.find("[Smart_Array]\r\nByte_0=c4\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("[Stale]"), std::string::npos);
  EXPECT_NE(saved.find("WorkingNo=WO-NEW"), std::string::npos);
  EXPECT_EQ(ReadFile("param.ini"), saved);
  EXPECT_EQ(page.paramPath, ".\\masters\\B.ini");
  EXPECT_EQ(plat::GetProfileString("General Info", "IniFilePath", "", kToolSettingPath), ".\\masters\\B.ini");
  EXPECT_TRUE(page.saved);
}

// A save whose parameter file, tool settings or serial rule cannot be written says
// so with the file and the system error, and nothing is reported saved: the page
// stays unlocked and unsaved, and the working file is not replaced.
TEST_F(RecipeSaveTest, WriteThatFailsNamesTheFileAndTheSystemError) {
  dir_.write("masters/.keep", "");
  const struct {
    const char* name;  // the failing file's name
    int error;
    std::string path;  // as the message names it
    const char* errorText;
  } cases[] = {
      {"A.ini", ENOSPC, ".\\masters\\A.ini", "28 (No space left on device)"},
      {"MPToolSetting.ini", EIO, kToolSettingPath, "5 (Input/output error)"},
      {"SATA_Setting.ini", ENOSPC, SerialNumberFilePath(), "28 (No space left on device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_->Clear();
    SettingsPageState page = EditedPage();
    page.paramPath = ".\\masters\\A.ini";
    testsupport::WriteFaults faults;
    faults.Fail(c.name, c.error);
    EXPECT_FALSE(Save(page));
    ASSERT_EQ(boxes_->Count(), 1u);
    EXPECT_EQ(boxes_->Shown()[0].text, "Cannot write " + plat::ToHostPath(c.path) + " !! ErrorCode : " + c.errorText);
    EXPECT_FALSE(faults.Failed().empty());
    EXPECT_EQ(ReadFile("param.ini"), kOldRecipe);
    EXPECT_FALSE(page.saved);
    EXPECT_TRUE(page.editMode);
    EXPECT_TRUE(page.commandsEnabled);
    for (const std::string& line : page.messages) EXPECT_NE(line, "Create config. ini file OK.");
  }
}

// With no start number on the page the line's serial-number rule stays; only keys
// the file lacks get the default.
TEST_F(RecipeSaveTest, SerialRuleDefaultsOnlyWhereAbsent) {
  WriteFile("drive_c/SATA_Setting.ini",
            "[General Info]\r\nSerialNum=QX0001\r\nSerialNumMask=QX####\r\nSerialNumLength=6\r\n"
            "[Global_Setting]\r\nLast SN=QX0042\r\n");
  SettingsPageState page = EditedPage();
  page.serial = {};
  ASSERT_TRUE(SaveParameterFile(page, false));
  EXPECT_EQ(ReadFile("drive_c/SATA_Setting.ini"),
            "[General Info]\r\nSerialNum=QX0001\r\nSerialNumMask=QX####\r\nSerialNumLength=6\r\n"
            "SerialNumEnd=99999999999999999999\r\nSerialNumAddDate=0\r\nSerialNumDateType=0\r\nSerialNumDatePos=1\r\n"
            "[Global_Setting]\r\nLast SN=QX0042\r\n");

  page.serial = {"QX0100", "QX0999", "QX####", 6, true, 2, 4};
  ASSERT_TRUE(SaveParameterFile(page, false));
  EXPECT_EQ(ReadFile("drive_c/SATA_Setting.ini"),
            "[General Info]\r\nSerialNum=QX0100\r\nSerialNumMask=QX####\r\nSerialNumLength=6\r\n"
            "SerialNumEnd=QX0999\r\nSerialNumAddDate=1\r\nSerialNumDateType=2\r\nSerialNumDatePos=4\r\n"
            "[Global_Setting]\r\nLast SN=QX0042\r\n");

  // UseLocalSN: the rule goes to MPToolSetting.ini and the shared file stays.
  const std::string shared = ReadFile("drive_c/SATA_Setting.ini");
  WriteToolSettings("TestStation=MP\r\nCheckBinFileName=0\r\nUseLocalSN=1\r\n");
  page.serial.start = "LOCAL7";
  ASSERT_TRUE(SaveParameterFile(page, false));
  EXPECT_EQ(plat::GetProfileString("General Info", "SerialNum", "", kToolSettingPath), "LOCAL7");
  EXPECT_EQ(ReadFile("drive_c/SATA_Setting.ini"), shared);
}

}  // namespace
