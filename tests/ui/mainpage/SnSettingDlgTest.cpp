// The SN Setting dialog driven as an operator uses it: opening from the caller's
// rule and the settings file, the fields kept to the length and mask, the
// bar-code switch written at once, and the checks on OK.
#include "platform/Paths.h"
#include "ui/mainpage/CSnSettingDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>

#include "device/StationHelpers.h"
#include "platform/Profile.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedVirtualClock.h"
#include "support/WriteFaults.h"
#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

class SnSettingDlgTest : public mainpagetest::MainPageFixture {
 protected:
  SnSettingDlgTest() {
    WriteFile("Configuration/System/MPToolSetting.ini", "[General Info]\r\nLanguage=1\r\nUseLocalSN=1\r\n");
    // Every caption but the firmware name's.
    WriteFile("Configuration/System/ENG.ini",
              "[SN Setting]\r\nIDC_STATIC_SN_LEN=SN Length :\r\nIDC_STATIC_SN_START=Begin Serial  :\r\n"
              "IDC_STATIC_SN_END=End Serial  :\r\nIDC_STATIC_SN_MASK=Serial Mask :\r\nIDC_CHECK_DATE=Date :\r\n"
              "IDC_BTN_SN_OK=OK\r\nIDC_BTN_SN_CANCEL=Cancel\r\nIDC_STATIC_SN_DATE_POS= Start Date Pos : \r\n"
              "IDC_STATIC_SN_MODELNAME=Model Name  :\r\nIDC_CHECK_UsingBarcode=Using BarCode\r\n"
              "IDC_BTN_BarCodeSet=SN Set (BarCode)\r\n");
  }
  // The dated rule of length 16 with the date "YYMMDD" at position 5.
  static void DatedRule(CSnSettingDlg& d) {
    d.m_nSnLength = 16;
    d.m_strSerialMask = "AB##YYMMDD######";
    d.m_strBeginSerial = "AB12345678912345";
    d.m_strEndSerial = "AB12345678912349";
    d.m_bAddDate = true;
    d.m_nDateType = 1;
    d.m_nDatePosition = 5;
    d.m_strModelName = "QX7310 SSD 512GB";
  }
  static std::string UseBarCode() {
    plat::InvalidateProfileCache();
    return plat::GetProfileString("Options", "UseBarCode", "<none>", SerialNumberFilePath());
  }
  static std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

  testsupport::ScopedVirtualClock clock_;  // today is 2026-12-12
  testsupport::ScopedMessageSink messages_;
};

TEST_F(SnSettingDlgTest, OpensFromTheRuleAndTheFile) {
  CSnSettingDlg dialog;
  DatedRule(dialog);
  dialog.m_strFwName = "CUSTOMFW";
  dialog.show();
  EXPECT_EQ(dialog.LengthCombo()->currentText().toStdString(), "16");
  EXPECT_EQ(dialog.DateCombo()->currentText().toStdString(), "YYMMDD");
  EXPECT_EQ(dialog.DatePreview()->text().toStdString(), "261212");
  EXPECT_TRUE(dialog.DateCheck()->isChecked());
  EXPECT_EQ(Text(dialog.BeginEdit()), "AB12345678912345");
  EXPECT_EQ(Text(dialog.MaskEdit()), "AB##YYMMDD######");
  EXPECT_EQ(Text(dialog.DatePosEdit()), "5");
  EXPECT_EQ(dialog.MaskLength()->text().toStdString(), "16");
  EXPECT_EQ(dialog.ModelLength()->text().toStdString(), "16");
  EXPECT_EQ(dialog.BeginEdit()->maxLength(), 16);
  EXPECT_EQ(dialog.ModelEdit()->maxLength(), 40);
  EXPECT_EQ(dialog.FwNameEdit()->maxLength(), 8);
  EXPECT_TRUE(dialog.FwNameEdit()->isHidden());               // the caller did not ask for it
  EXPECT_EQ(dialog.FwNameLabel()->text().toStdString(), "");  // its caption key is missing
  // No UseBarCode in the file: unchecked, and "0" written back.
  EXPECT_FALSE(dialog.BarCodeCheck()->isChecked());
  EXPECT_EQ(UseBarCode(), "0");
  EXPECT_FALSE(dialog.BarCodeButton()->isEnabled());
  for (QWidget* w : dialog.RuleControls()) EXPECT_TRUE(w->isEnabled());

  // Another date format changes the preview.
  dialog.DateCombo()->setCurrentIndex(2);
  EXPECT_EQ(dialog.DatePreview()->text().toStdString(), "6C12");
  dialog.reject();
}

TEST_F(SnSettingDlgTest, UsingBarCodeIsWrittenAtOnceWhateverTheEnding) {
  plat::WritePrivateProfileString("Options", "UseBarCode", " 1 ", SerialNumberFilePath().c_str());
  CSnSettingDlg dialog;
  DatedRule(dialog);
  int formsOpened = 0;
  dialog.openBarCodeForm = [&] { ++formsOpened; };
  dialog.show();
  EXPECT_TRUE(dialog.BarCodeCheck()->isChecked());
  EXPECT_EQ(UseBarCode(), "1");
  EXPECT_TRUE(dialog.BarCodeButton()->isEnabled());
  for (QWidget* w : dialog.RuleControls()) EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(dialog.ModelEdit()->isEnabled());  // not a rule control
  QTest::mouseClick(dialog.BarCodeButton(), Qt::LeftButton);
  EXPECT_EQ(formsOpened, 1);

  QTest::mouseClick(dialog.BarCodeCheck(), Qt::LeftButton);
  EXPECT_EQ(UseBarCode(), "0");
  EXPECT_FALSE(dialog.BarCodeButton()->isEnabled());
  EXPECT_TRUE(dialog.BeginEdit()->isEnabled());
  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(UseBarCode(), "0");
}

// Bar-code mode switched on in the dialog and the dialog cancelled: the choice is
// taken back (a run in that mode wants a serial for every port).
TEST_F(SnSettingDlgTest, CancelTakesBackASwitchToBarCodeMode) {
  plat::WritePrivateProfileString("Options", "UseBarCode", "0", SerialNumberFilePath().c_str());
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    CSnSettingDlg dialog;
    DatedRule(dialog);
    dialog.show();
    QTest::mouseClick(dialog.BarCodeCheck(), Qt::LeftButton);
    EXPECT_EQ(UseBarCode(), "1");
    if (escape) QTest::keyClick(&dialog, Qt::Key_Escape);
    else QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(UseBarCode(), "0");
  }
}

// A bar-code choice the file cannot take is shown with the file and the system
// error and taken back: the box and the controls keep the choice in force.
TEST_F(SnSettingDlgTest, UsingBarCodeThatCannotBeWrittenIsTakenBack) {
  plat::WritePrivateProfileString("Options", "UseBarCode", "0", SerialNumberFilePath().c_str());
  CSnSettingDlg dialog;
  DatedRule(dialog);
  dialog.show();
  ASSERT_FALSE(dialog.BarCodeCheck()->isChecked());
  messages_->Clear();
  {
    testsupport::WriteFaults faults;
    faults.Fail("*", ENOSPC);
    QTest::mouseClick(dialog.BarCodeCheck(), Qt::LeftButton);
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Shown()[0].text, "A_x08 Write SN file-" + plat::ToHostPath(SerialNumberFilePath()) +
                                              " Failed, ErrorCode : 28 (No space left on device)");
  }
  EXPECT_FALSE(dialog.BarCodeCheck()->isChecked());
  EXPECT_FALSE(dialog.BarCodeButton()->isEnabled());
  EXPECT_TRUE(dialog.BeginEdit()->isEnabled());
  EXPECT_EQ(UseBarCode(), "0");

  // Written, the same click is kept and shows nothing.
  messages_->Clear();
  QTest::mouseClick(dialog.BarCodeCheck(), Qt::LeftButton);
  EXPECT_EQ(messages_->Count(), 0u);
  EXPECT_TRUE(dialog.BarCodeCheck()->isChecked());
  EXPECT_EQ(UseBarCode(), "1");
  dialog.reject();
}

TEST_F(SnSettingDlgTest, LengthChoiceCutsAndPads) {
  CSnSettingDlg dialog;
  dialog.m_nSnLength = 20;
  dialog.m_strBeginSerial = "12345678901234567890";
  dialog.m_strEndSerial = "12345678901234567899";
  dialog.m_strSerialMask = std::string(20, '#');
  dialog.show();
  dialog.LengthCombo()->setCurrentIndex(2);  // 14
  EXPECT_EQ(Text(dialog.BeginEdit()), "12345678901234");
  EXPECT_EQ(Text(dialog.EndEdit()), "12345678901234");
  EXPECT_EQ(Text(dialog.MaskEdit()), std::string(14, '#'));
  EXPECT_EQ(dialog.BeginLength()->text().toStdString(), "14");
  dialog.LengthCombo()->setCurrentIndex(0);  // 12
  dialog.LengthCombo()->setCurrentIndex(8);  // 20
  EXPECT_EQ(Text(dialog.BeginEdit()), "12345678901200000000");
  EXPECT_EQ(Text(dialog.MaskEdit()), std::string(20, '#'));
  // Typing a mask that begins XY copies XY into both serials.
  dialog.MaskEdit()->clear();
  QTest::keyClicks(dialog.MaskEdit(), ("XY" + std::string(18, '#')).c_str());
  EXPECT_EQ(Text(dialog.BeginEdit()), "XY345678901200000000");
  EXPECT_EQ(Text(dialog.EndEdit()).substr(0, 2), "XY");
  dialog.reject();
}

TEST_F(SnSettingDlgTest, OkChecksTheRuleThenStoresIt) {
  CSnSettingDlg dialog;
  DatedRule(dialog);
  dialog.show();
  // A refused rule keeps the dialog open; the date position read on OK stays read.
  dialog.DatePosEdit()->setText("12");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(messages_->Shown()[0].text, "Date Pos error!");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.m_nDatePosition, 12);
  dialog.DatePosEdit()->setText("4");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_EQ(messages_->Shown().back().text, "Date Pos or Type Error!");
  dialog.EndEdit()->setText("AB12345678912345");  // equal ends
  dialog.DatePosEdit()->setText("5");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_EQ(messages_->Shown().back().text, "End SN error!");
  EXPECT_TRUE(dialog.isVisible());

  dialog.EndEdit()->setText("AB12345678912349");
  dialog.ModelEdit()->setText("Model X");
  QTest::keyClick(dialog.DatePosEdit(), Qt::Key_Return);  // Enter presses OK
  EXPECT_EQ(messages_->Count(), 3u);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_nSnLength, 16);
  EXPECT_EQ(dialog.m_nDatePosition, 5);
  EXPECT_EQ(dialog.m_nDateType, 1);
  EXPECT_TRUE(dialog.m_bAddDate);
  EXPECT_EQ(dialog.m_strEndSerial, "AB12345678912349");
  EXPECT_EQ(dialog.m_strModelName, "Model X");
}

}  // namespace
