// The bar-code form driven as an operator with a bar-code reader uses it, with the
// slots of an 8-slot line that hold drives.
#include "ui/mainpage/CSnBarCodeSettingDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "device/StationHelpers.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "support/RecordingMessageSink.h"
#include "ui/mainpage/MainPageFixture.h"
#include "ui/mainpage/SlotTables.h"

using namespace mainpage;

namespace {

// Works the bar-code form with simulated keys and clicks in a shown window, then checks focus,
// messages and the serial number file. The fixture writes the button texts and a starting file
// with a serial length of 12, and publishes drives on slots 2 and 5, all before a dialog is built.
// Save depends on that slot table: a port with a drive needs a serial and gets it padded, while
// the others are stored as typed. A refusal reaches messages_, leaves the dialog open and the file
// untouched.
class SnBarCodeSettingDlgTest : public mainpagetest::MainPageFixture {
 protected:
  SnBarCodeSettingDlgTest() {
    WriteFile("Configuration/System/MPToolSetting.ini", "[General Info]\r\nLanguage=1\r\n");
    WriteFile("Configuration/System/ENG.ini",
              "[SN BarCode]\r\nIDC_BTN_Save=Save\r\nIDCANCEL=Cancel\r\nIDC_BTN_ResetSN=Reset SN\r\n"
              "IDC_STATIC_SN1_8=Serial Number(1-8)\r\nIDC_STATIC_SN9_16=Serial Number(9-16)\r\n");
    // The host path has to be set before WriteHost uses it. Going through it directly lets the
    // tests compare the whole file text instead of single keys.
    snFile_ = plat::ToHostPath(SerialNumberFilePath());
    WriteHost("[General Info]\r\nPort_No1= AB0001 \r\nPort_No7=OLD7\r\nSerialNumLength=12\r\n");
    // An 8-slot line with drives on slots 2 and 5.
    SlotPortTable::Values ports{};
    // Entries left at zero count as slots without a drive, so only 2 and 5 can be reported as
    // missing a serial.
    ports[2] = 2;
    ports[5] = 5;
    g_SlotPort.Publish(ports);
  }
  // The slot table is global; left filled, it would show drives to tests that run later.
  ~SnBarCodeSettingDlgTest() override { g_SlotPort.Clear(); }
  // The text bypasses the profile functions, so their cache must be dropped or a dialog could load
  // the earlier content. The folder is created first because an ofstream does not make
  // directories.
  void WriteHost(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(snFile_).parent_path());
    std::ofstream(snFile_, std::ios::binary) << text;
    plat::InvalidateProfileCache();
  }
  // A file that has vanished reads as "<missing>", so it cannot pass for an unchanged one.
  std::string ReadHost() const { return plat::ReadTextFile(snFile_).value_or("<missing>"); }
  // Qt gives keyboard focus only within the active window, so the hasFocus checks depend on this
  // wait. A failed ASSERT returns from Open alone, not from the calling test.
  void Open(CSnBarCodeSettingDlg& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }

  std::string snFile_;
  testsupport::ScopedMessageSink messages_;
};

TEST_F(SnBarCodeSettingDlgTest, EnterStepsFromPortToPort) {
  CSnBarCodeSettingDlg dialog;
  Open(dialog);
  EXPECT_EQ(dialog.PortEdit(1)->text().toStdString(), "AB0001");  // trimmed
  EXPECT_EQ(dialog.PortEdit(7)->text().toStdString(), "OLD7");
  EXPECT_EQ(dialog.CurrentPort(), 1);
  EXPECT_TRUE(dialog.PortEdit(1)->hasFocus());
  EXPECT_EQ(dialog.ResetButton()->text().toStdString(), "Reset SN");

  // A scan of port 1 ends with Enter: the next port takes the focus.
  QTest::keyClicks(dialog.PortEdit(1), "X");
  QTest::keyClick(dialog.PortEdit(1), Qt::Key_Return);
  EXPECT_EQ(dialog.CurrentPort(), 2);
  EXPECT_TRUE(dialog.PortEdit(2)->hasFocus());
  // The keys go to whichever field has the focus, so six presses walk from port 2 to port 8 only
  // if each one moves on by exactly one.
  for (int i = 0; i < 6; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(dialog.PortEdit(8)->hasFocus());
  // Key_Enter is the keypad key, which Qt reports apart from Key_Return; both have to step on.
  QTest::keyClick(dialog.PortEdit(8), Qt::Key_Enter);
  EXPECT_TRUE(dialog.PortEdit(9)->hasFocus());  // on into the second group
  // Clicking port 3 makes it the current port.
  QTest::mouseClick(dialog.PortEdit(3), Qt::LeftButton);
  EXPECT_EQ(dialog.CurrentPort(), 3);
  QTest::keyClick(dialog.PortEdit(3), Qt::Key_Return);
  EXPECT_TRUE(dialog.PortEdit(4)->hasFocus());
  // At port 24 Enter does nothing, and the dialog never closes on Enter.
  QTest::mouseClick(dialog.PortEdit(24), Qt::LeftButton);
  QTest::keyClick(dialog.PortEdit(24), Qt::Key_Return);
  EXPECT_EQ(dialog.CurrentPort(), 24);
  EXPECT_TRUE(dialog.isVisible());
  dialog.reject();
}

// Ports 2 and 5 hold drives but have no serial in the starting file. Other empty ports go unnamed
// because they have no drive.
TEST_F(SnBarCodeSettingDlgTest, SaveRefusesEmptyPortsWithDrives) {
  const std::string before = ReadHost();
  CSnBarCodeSettingDlg dialog;
  Open(dialog);
  QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(messages_->Shown()[0].text, "Serial Numbers Empty \r\n Port:2 5 ");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(ReadHost(), before);
  dialog.reject();
}

// With a length of 12, port 2 turns 12345 into 000000012345. Port 3 has no drive and keeps its
// five digits, and the 20 digits on port 5 are neither padded nor cut.
TEST_F(SnBarCodeSettingDlgTest, SavePadsOnlyPortsWithDrives) {
  CSnBarCodeSettingDlg dialog;
  Open(dialog);
  QTest::keyClicks(dialog.PortEdit(2), "12345");
  QTest::keyClicks(dialog.PortEdit(3), "54321");
  QTest::keyClicks(dialog.PortEdit(5), std::string(20, '7').c_str());  // as long as a serial may be
  QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
  EXPECT_EQ(messages_->Count(), 0u);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);  // Save ends as Cancel does
  plat::InvalidateProfileCache();
  const std::string file = SerialNumberFilePath();
  auto key = [&](int port) {
    return plat::GetProfileString("General Info", "Port_No" + std::to_string(port), "?", file);
  };
  EXPECT_EQ(key(1), "AB0001");
  EXPECT_EQ(key(2), "000000012345");
  EXPECT_EQ(key(3), "54321");
  EXPECT_EQ(key(5), std::string(20, '7'));
  // An untouched port is written with an empty value; a missing key would give the "?" default.
  EXPECT_EQ(key(24), "");
  EXPECT_EQ(plat::GetProfileString("General Info", "SerialNumLength", "?", file), "12");  // other keys kept
}

// A serial that does not fit is refused, not cut (serials of 21 characters that
// differ only in their last one became one serial), and so is one that two ports
// would hand out: told which ports, the dialog stays, nothing written.
TEST_F(SnBarCodeSettingDlgTest, SaveRefusesSerialsThatDoNotFitOrRepeat) {
  const std::string longPrefix = "QXSIM00000000000000";  // 19 characters
  // Ports 2 and 5 have text in each case, so the empty-port refusal cannot hide the one under
  // test. Duplicates are compared in the form that would be saved: at length 12, 12345 equals
  // 000000012345, and a trailing blank makes no difference.
  const struct {
    const char* what;
    std::string port2, port5, port9;  // ports 2 and 5 hold drives, 9 none
    std::string refusal;
  } cases[] = {
      {"21 characters, differing in the 21st", longPrefix + "01", longPrefix + "02", "",
       "SN BarCode length is not correct (more than 20 characters), Please double check!!\r\n Port:2 5 "},
      {"21 characters on a port without a drive", "A1", "A2", std::string(21, '9'),
       "SN BarCode length is not correct (more than 20 characters), Please double check!!\r\n Port:9 "},
      {"the same serial twice", "QX0000000000007", "QX0000000000007", "",
       "SN BarCode is Duplicate , Please double check!!\r\n Port:2 5 "},
      {"the same once padded", "12345", "000000012345", "",
       "SN BarCode is Duplicate , Please double check!!\r\n Port:2 5 "},
      {"the same but a trailing blank", "QX0000000007 ", "QX0000000007", "",
       "SN BarCode is Duplicate , Please double check!!\r\n Port:2 5 "},
      {"a comma, which would shift the results line", "QX0000000001", "QX,0000000002", "",
       "SN BarCode holds a character no serial number record can carry, Please double check!!\r\n Port:5 (',') "},
      {"an equals sign on a port without a drive", "A1", "A2", "QX=9",
       "SN BarCode holds a character no serial number record can carry, Please double check!!\r\n Port:9 ('=') "},
  };
  const std::string before = ReadHost();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the refusal of the previous case, so the count of 1 below belongs to this Save.
    messages_->Clear();
    CSnBarCodeSettingDlg dialog;
    Open(dialog);
    QTest::keyClicks(dialog.PortEdit(2), c.port2.c_str());
    QTest::keyClicks(dialog.PortEdit(5), c.port5.c_str());
    QTest::keyClicks(dialog.PortEdit(9), c.port9.c_str());
    // The field has to take all 21 characters. A length limit on the edit would cut the serial
    // silently, and Save would never see that it is too long.
    EXPECT_EQ(dialog.PortEdit(2)->text().toStdString(), c.port2) << "typed whole";
    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Shown()[0].text, c.refusal);
    EXPECT_TRUE(dialog.isVisible());
    // Comparing the whole text also catches a partial save, where some ports are written before
    // the refusal.
    EXPECT_EQ(ReadHost(), before);
    dialog.reject();
  }
}

// Reset empties only the fields on screen. The stored serials survive if the operator then
// cancels.
TEST_F(SnBarCodeSettingDlgTest, ResetThenCancelWritesNothing) {
  const std::string before = ReadHost();
  CSnBarCodeSettingDlg dialog;
  Open(dialog);
  QTest::mouseClick(dialog.ResetButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.PortEdit(1)->text(), "");
  EXPECT_EQ(dialog.PortEdit(7)->text(), "");
  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(ReadHost(), before);
}

}  // namespace
