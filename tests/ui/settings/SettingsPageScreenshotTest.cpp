// Renders the settings page for three stations and the password dialog to PNG
// files for a person to look at (uitest::ScreenshotDir).
#include <gtest/gtest.h>

#include "../controls/UiTestSupport.h"
#include "ui/settings/PasswordDialog.h"
#include "ui/settings/SettingsPageFixture.h"

namespace {

using settingstest::SettingsPageFixture;

class SettingsPageScreenshot : public SettingsPageFixture {
 protected:
  // English captions for every keyed control, as a language file carries them.
  void WriteLanguageFile() {
    WriteFile("Configuration/System/ENG.ini",
              "[Set Param]\r\n"
              "IDC_BUTTON_MPBINCode=Load\r\nIDC_BUTTON_BurnInBINCode=Load\r\nIDC_BTN_INI_SAVE=Save\r\n"
              "IDC_BTN_INI_SAVEAS=Save as\r\nIDC_BTN_INI_EDIT=Edit\r\nIDC_CHECK_OnlyDoISP=Only upgrade IC firmware\r\n"
              "IDC_CHECK_AutoSerial=Use Same Serial Num\r\nIDC_CHECK_ForceErase=Force To Erase\r\n"
              "IDC_STATIC_Station=Test Station\r\nIDC_STATIC_TotalCap=SSD Total Capacity(Physical)\r\n"
              "IDC_CHECK_PutThermalSensor=Put Thermal Sensor\r\nIDC_STATIC_DDRSize=DDR Size\r\n"
              "IDC_CHECK_BurnIn=Do Self_BurnIn PreTest\r\nIDC_CHECK_CheckBurnInMark=Check BurnIn Mark\r\n"
              "IDC_CHECK_SetSSDSize=Set SSD Size\r\nIDC_STATIC_Speed=SATA Speed\r\nIDC_STATIC_ECC=ECC threshold\r\n"
              "IDC_STATIC_SLC_ECC=SLC ECC threshold\r\nIDC_STATIC_SN=Start Serial Num\r\n"
              "IDC_STATIC_DeviceSize=Device Type\r\nIDC_STATIC_BurnInFW=BurnIn FW BIN\r\n"
              "IDC_CHECK_IndustrialSpec=Industrial Spec.\r\nIDC_CHECK_CheckSelfBurnInTable=Check Self_BurnIn Table\r\n"
              "IDC_CHECK_SMART_C4=Disable Smart ID - C4\r\nIDC_CHECK_SMART_C7=Disable Smart ID - C7\r\n"
              "IDC_CHECK_SMART_C2=Disable Smart ID - C2\r\nIDC_CHECK_RESET_SMART=Reset Smart after MP\r\n"
              "IDC_CHECK_SKIP_SDR=Skip SDR\r\nIDC_CHECK_DBT=Check && Keep RDT result\r\n"
              "IDC_CHECK_ENABLE_SSC=Enable SATA SSC\r\nIDC_STATIC_RDT=RDT Setting\r\nIDC_STATIC_RDT_Loop=Loop\r\n"
              "IDC_CHECK_RDT_Cycle=Testing Cycle\r\nIDC_CHECK_RDT_Cycle_SLC=SLC Testing Cycle\r\n"
              "IDC_STATIC_RDT_Loop_SLC=Loop\r\nIDC_CHECK_UsePartialSize=Use Partial Size\r\n"
              "IDC_STATIC_FWName=F/W Name\r\nIDC_STATIC_STANDARD_SETTING=Standard Setting\r\n"
              "IDC_STATIC_WORKING_ORDER=Working Order\r\nIDC_STATIC_MODEL_NAME=Model Name\r\n"
              "IDC_STATIC_CONTROLLER=Controller Type\r\nIDC_STATIC_UPGRADE_FW=Upgrade Firmware Version\r\n"
              "IDC_STATIC_OTHER_SETTING=Other Feature Setting\r\nIDC_BTN_DETECT=Detect\r\nIDC_BTN_MANUAL=Manual\r\n"
              "IDC_STATIC_MAX_BAD=Max Bad Block Percent\r\nIDC_STATIC_RDT_MAX_BAD=RDT Max Bad Block Percent\r\n"
              "IDC_STATIC_FLASH_INTERFACE=Flash Interface\r\nIDC_STATIC_MAX_CAP=Maximum capacity\r\n"
              "IDC_STATIC_MIN_CAP=Minimum capacity\r\nIDC_STATIC_RDT_ERASE_FAIL=RDT Erase fail Percent\r\n"
              "IDC_STATIC_RDT_PROG_FAIL=RDT Program fail Percent\r\nIDC_STATIC_RDT_READ_FAIL=RDT Read fail Percent\r\n"
              "IDC_STATIC_FIXED_TEMP=Fixed Temperature\r\nIDC_STATIC_BOARD_TYPE=Board Type\r\n"
              "STR_CheckPCBurnInMark=Check PC BurnIn Mark\r\nSTR_FixedSerialNum=Fixed Serial Num\r\n");
  }
};

TEST_F(SettingsPageScreenshot, ThreeStationsAndThePasswordDialog) {
  WriteLanguageFile();
  for (int station : {kStationRDT, kStationMP, kStationQC}) {
    OpenPage(station);
    Click(1507);  // unlocked, as an engineer edits the station's recipe
    uitest::SaveScreenshot(page(), ("settings-page-" + GetStationName(station) + ".png").c_str());
  }
  settings::PasswordDialog dialog(settings::PasswordBytes{});
  QTest::keyClicks(dialog.edit(), "915");
  uitest::SaveScreenshot(dialog, "settings-password-dialog.png");
}

}  // namespace
