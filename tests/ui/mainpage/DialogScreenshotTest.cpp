// Renders the slot dialogs with typical contents to PNG files for a person to
// look at (uitest::ScreenshotDir).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>

#include "support/ScopedVirtualClock.h"
#include "ui/controls/UiTestSupport.h"
#include "ui/mainpage/BlockInfoBytes.h"
#include "ui/mainpage/CErrorCodeListDlg.h"
#include "ui/mainpage/CSnBarCodeSettingDlg.h"
#include "ui/mainpage/CSnSettingDlg.h"
#include "ui/mainpage/CTestMessageDlg.h"
#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

// Prepares the files a slot dialog reads, creates the dialog, fills its public members where it
// has them, and captures it with uitest::SaveScreenshot. The constructor runs before each test
// body, so the common settings and the English captions are on disk before a dialog is built.
// Tests then add their own files, also ahead of the dialog. Each dialog is rejected only after its
// picture is taken.
class DialogScreenshots : public mainpagetest::MainPageFixture {
 protected:
  DialogScreenshots() {
    WriteFile("Configuration/System/MPToolSetting.ini", "[General Info]\r\nLanguage=1\r\nTestStation=MP\r\n");
    // One section per dialog, with control names as keys. A caption changed here changes the
    // picture, not the dialog's code.
    WriteFile("Configuration/System/ENG.ini",
              "[Result Dialog]\r\nIDC_BTN_OPEN_FILE=Open File\r\nIDC_BTN_OPEN_FOLDER=Open Folder\r\n"
              "IDC_STATIC_STATE=State :\r\nIDC_STATIC_ERR_CODE=Error Code :\r\nIDC_STATIC_ERR_MSG=Error Message:\r\n"
              "IDC_STATIC_RDT_LOG=RDT Result\r\n"
              "[SN Setting]\r\nIDC_STATIC_SN_LEN=SN Length :\r\nIDC_STATIC_SN_START=Begin Serial  :\r\n"
              "IDC_STATIC_SN_END=End Serial  :\r\nIDC_STATIC_SN_MASK=Serial Mask :\r\nIDC_CHECK_DATE=Date :\r\n"
              "IDC_BTN_SN_OK=OK\r\nIDC_BTN_SN_CANCEL=Cancel\r\nIDC_STATIC_SN_DATE_POS=Start Date Pos :\r\n"
              "IDC_STATIC_SN_MODELNAME=Model Name  :\r\nIDC_STATIC_SN_FWNAME=FW Name  :\r\n"
              "IDC_CHECK_UsingBarcode=Using BarCode\r\nIDC_BTN_BarCodeSet=SN Set (BarCode)\r\n"
              "[SN BarCode]\r\nIDC_BTN_Save=Save\r\nIDCANCEL=Cancel\r\nIDC_BTN_ResetSN=Reset SN\r\n"
              "IDC_STATIC_SN1_8=Serial Number(1-8)\r\nIDC_STATIC_SN9_16=Serial Number(9-16)\r\n"
              "IDC_STATIC_SN17_24=Serial Number(17-24)\r\n");
  }
};

TEST_F(DialogScreenshots, ErrorCodeList) {
  std::string text;
  const char* rows[][3] = {{"S_A01", "Setting file is missing", "check MPToolSetting.ini"},
                           {"P_A01", "No drive in the slot", ""},
                           {"I_x01", "Command issue failed", "retry, then replace the cable"},
                           {"F_E04", "Erase fail over the limit of the plane", "drive to failure analysis"},
                           {"T_A02", "Tester board does not answer", ""}};
  // Writes the tab-separated form that ParseErrorCodeList splits. A row with no third text still
  // ends in a tab, which gives an empty last field.
  for (const auto& r : rows) text += std::string(r[0]) + "\t" + r[1] + "\t" + r[2] + "\r\n";
  WriteFile("Configuration/System/ErrorCodeList.txt", text);
  CErrorCodeListDlg dialog;
  uitest::SaveScreenshot(dialog, "error-code-list.png");
  // Must follow the capture: cancelling this dialog empties its list, as ErrorCodeListDlgTest
  // checks.
  dialog.reject();
}

TEST_F(DialogScreenshots, TestMessage) {
  std::string report;
  // Starting the seconds at 10 keeps them at two digits, 20:00:10 to 20:00:21, ahead of the
  // failure line at 20:00:30.
  for (int i = 0; i < 12; ++i)
    report += "[12-12-12 20:00:" + std::to_string(10 + i) + "]   step " + std::to_string(i) + " done \r\n";
  report += "[12-12-12 20:00:30]   ScanBadBlock fail: CE 12 plane 3 over the limit \r\n";
  WriteFile("Log/PC_3_Report.txt", report);
  BlockInfoRecord r = mainpagetest::Record("SCA2", 10);
  // Spreads counts of 0 to 8 over die 0, all under the limit of 10; CE 12 plane 3 gets (84 + 9) %
  // 9 = 3.
  for (int ce = 0; ce < 16; ++ce)
    for (int p = 0; p < 4; ++p) r.early[ce][0][p] = static_cast<uint32_t>((ce * 7 + p * 3) % 9);
  // The one entry over the limit: early and later bad blocks of a die and plane are added, and 60
  // + 125 = 185 exceeds 10. This matches the CE and plane named in the report and the error
  // message.
  r.early[12][1][3] = 60;
  r.later[12][1][3].laterBad = 125;
  // The 3 in this name and in the report's name is the slot number set in m_nSlot below; change
  // them together.
  WriteFile("Configuration/Temp/#3.bin", mainpagetest::Bytes(r));

  CTestMessageDlg dialog;
  dialog.m_nSlot = 3;
  dialog.m_strReportFile = ".\\Log\\PC_3_Report.txt";
  dialog.m_strReportFolder = ".\\Log";
  dialog.m_strState = "Fail";
  dialog.m_strErrorCode = "0x306";
  dialog.m_strErrorMessage = "Scan bad block fail: CE 12 over the limit of bad blocks per plane";
  dialog.m_bRdtResult = true;
  dialog.show();
  // The report is loaded once the dialog is visible, and pending events are run so that the
  // capture has the finished contents.
  dialog.RefreshReport();
  QCoreApplication::processEvents();
  uitest::SaveScreenshot(dialog, "test-message.png");
  dialog.reject();
}

TEST_F(DialogScreenshots, SnSetting) {
  // Created before the dialog and destroyed after it, so the dialog is built, shown and rejected
  // under the virtual clock.
  testsupport::ScopedVirtualClock clock;
  CSnSettingDlg dialog;
  // The values agree with each other: mask and serials are 16 characters long, the date part of
  // the mask starts at its fifth character, as m_nDatePosition says, and the serials ending in 345
  // to 349 make a range of five.
  dialog.m_nSnLength = 16;
  dialog.m_strSerialMask = "AB##YYMMDD######";
  dialog.m_strBeginSerial = "AB12345678912345";
  dialog.m_strEndSerial = "AB12345678912349";
  dialog.m_bAddDate = true;
  dialog.m_nDateType = 1;
  dialog.m_nDatePosition = 5;
  dialog.m_strModelName = "QX7310 SATA SSD 512GB";
  dialog.m_bShowFwName = true;
  dialog.m_strFwName = "QXFW0102";
  uitest::SaveScreenshot(dialog, "sn-setting.png");
  dialog.reject();
}

TEST_F(DialogScreenshots, SnBarCode) {
  // Takes the place of the settings written by the constructor, so Language is repeated here.
  // Ports 1 and 2 belong to the first caption group and port 9 starts the second; its 20-character
  // number is longer than the other two, which have 12.
  WriteFile("Configuration/System/MPToolSetting.ini",
            "[General Info]\r\nLanguage=1\r\nUseLocalSN=1\r\n"
            "Port_No1=QX0000000001\r\nPort_No2=QX0000000002\r\nPort_No9=12345678901234567890\r\n");
  CSnBarCodeSettingDlg dialog;
  uitest::SaveScreenshot(dialog, "sn-barcode.png");
  dialog.reject();
}

}  // namespace
