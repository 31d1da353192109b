// The Test Message dialog of one slot, driven as an operator uses it: the slot's
// texts, the live report, the three block-info views, the buttons and Space.
#include "ui/mainpage/CTestMessageDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ui/controls/CReportListCtrl.h"
#include "ui/mainpage/BlockInfoBytes.h"
#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

using mainpagetest::Bytes;
using mainpagetest::Record;

// Drives the dialog through its fields, buttons and keys and compares what it shows with files the
// test wrote beforehand. Tool settings, captions, report and block-info records are files below
// the fixture's folder, and a station or record file is written before the dialog that should show
// it is built. Fill sets the fields before show(); Settle then brings the report list up to date
// before its rows are checked. Shown turns such a list into plain strings, so a failed comparison
// prints the whole text.
std::vector<std::string> Shown(const QListWidget& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.count(); ++i) lines.push_back(list.item(i)->text().toStdString());
  return lines;
}

class TestMessageDlgTest : public mainpagetest::MainPageFixture {
 protected:
  TestMessageDlgTest() {
    Station("MP");
    WriteFile("Configuration/System/ENG.ini",
              "[Result Dialog]\r\nIDC_BTN_OPEN_FILE=Open File\r\nIDC_BTN_OPEN_FOLDER= Open Folder \r\n"
              "IDC_STATIC_STATE=State :\r\nIDC_STATIC_ERR_CODE=Error Code :\r\nIDC_STATIC_ERR_MSG=Error Message:\r\n");
  }
  // Replaces the whole settings file, so a second call puts a new station in place of the
  // constructor's MP instead of adding to it.
  void Station(const std::string& station) {
    WriteFile("Configuration/System/MPToolSetting.ini",
              "[General Info]\r\nLanguage=1\r\nTestStation=" + station + "\r\n");
  }
  // The dialog of slot 3 as the main page fills it.
  void Fill(CTestMessageDlg& dialog) {
    dialog.m_nSlot = 3;
    dialog.m_strReportFile = ".\\Log\\D_Reports\\PC_3_Report.txt";
    dialog.m_strReportFolder = ".\\Log\\D_Reports";
    dialog.m_strState = "Fail";
    dialog.m_strErrorCode = "0x306";
    dialog.m_strErrorMessage = "Scan bad block fail: CE 12 over the limit of bad blocks per plane";
  }
  // The report replaced whole, so the dialog's reader never sees half a write.
  void Report(const std::string& text) {
    // Both names lie in one folder, so the rename stays within one file system and replaces an
    // existing report in a single step.
    WriteFile("Log/D_Reports/report.tmp", text);
    std::filesystem::rename(Host("Log/D_Reports/report.tmp"), Host("Log/D_Reports/PC_3_Report.txt"));
  }
  // The refresh comes first; processing events afterwards delivers what is already queued in this
  // thread, so the checks see the updated list.
  static void Settle(CTestMessageDlg& dialog) {
    dialog.RefreshReport();
    QCoreApplication::processEvents();
  }
};

TEST_F(TestMessageDlgTest, ShowsTheSlotTextsReportAndScan2View) {
  Report("[12-12-12 20:00:00]   START \r\n\r\n[12-12-12 20:00:09]   ScanBadBlock fail \r\n");
  BlockInfoRecord scan2 = Record("SCA2", 10);
  // The first index is the CE and the last one picks the column: CE 12 is row 12 - 8 = 4 of
  // channel 1, and index 3 is column 2 + 3 = 5.
  scan2.early[12][1][3] = 6;
  scan2.later[12][1][3].laterBad = 5;  // 11 on one die and plane: over the limit
  scan2.early[2][0][0] = 1;
  // The file carries the slot number in its name. The SCA2 record stands second in it, yet its
  // view is the one shown first.
  WriteFile("Configuration/Temp/#3.bin", Bytes(Record("SCA1", 0)) + Bytes(scan2));

  CTestMessageDlg dialog;
  Fill(dialog);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Result :  Tester [ 3 ]");
  EXPECT_EQ(dialog.StateText()->text().toStdString(), "Fail");
  EXPECT_EQ(dialog.ErrorCodeText()->text().toStdString(), "0x306");
  // The head takes exactly 40 characters and the tail the rest. The cut may fall inside a word,
  // here "limi" and "t", and no character is lost.
  EXPECT_EQ(dialog.MessageHead()->text().toStdString(), "Scan bad block fail: CE 12 over the limi");
  EXPECT_EQ(dialog.MessageTail()->text().toStdString(), "t of bad blocks per plane");
  EXPECT_EQ(dialog.OpenFolderButton()->text().toStdString(), "Open Folder");  // trimmed caption

  Settle(dialog);
  // The empty line of the report gets no row and the blank at a line's end is dropped, while the
  // three blanks inside the first line stay.
  EXPECT_EQ(Shown(*dialog.ReportList()),
            (std::vector<std::string>{"[12-12-12 20:00:00]   START", "[12-12-12 20:00:09]   ScanBadBlock fail"}));
  // The last of the two rows is selected, so the newest report line is the current one.
  EXPECT_EQ(dialog.ReportList()->currentRow(), 1);

  // The template's "Bad" opens on Scan 2; the button names the next view.
  EXPECT_EQ(dialog.ViewLabel()->text().toStdString(), "Scan 2 (All Bad)");
  EXPECT_EQ(dialog.ViewButton()->text().toStdString(), "RDT");
  ctl::CReportListCtrl* ch0 = dialog.ChannelList(0);
  ctl::CReportListCtrl* ch1 = dialog.ChannelList(1);
  ASSERT_EQ(ch0->GetItemCount(), 8);
  ASSERT_EQ(ch1->GetItemCount(), 8);
  EXPECT_EQ(ch1->GetCellText(0, 0), "8");
  EXPECT_EQ(ch0->GetCellText(2, 1), "1");
  EXPECT_EQ(ch0->GetCellText(2, 2), "1 / 0");
  // Column 1 adds early and later bad blocks: 6 + 5 = 11. The plane's own cell keeps them apart as
  // "6 / 5".
  EXPECT_EQ(ch1->GetCellText(4, 1), "11");
  EXPECT_EQ(ch1->GetCellText(4, 5), "6 / 5");
  // CE 2 has a bad block too, but a count of 1 does not put it in this text.
  EXPECT_EQ(dialog.OverLimitText()->text().toStdString(), "CE_12,  bad block too much!!");
  // Outside the burn-in result station the channel lists are disabled.
  EXPECT_FALSE(ch0->isEnabled());

  // RDT (no such record: zeros), Scan 1 (its record is empty), Scan 2 again.
  QTest::mouseClick(dialog.ViewButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.ViewLabel()->text().toStdString(), "RDT");
  EXPECT_EQ(dialog.ViewButton()->text().toStdString(), "Scan 1");
  EXPECT_EQ(ch1->GetCellText(4, 1), "0");
  // The text belongs to the shown view, so CE 12 must vanish from it when the view changes to a
  // record without bad blocks.
  EXPECT_EQ(dialog.OverLimitText()->text().toStdString(), "");
  QTest::mouseClick(dialog.ViewButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.ViewLabel()->text().toStdString(), "Scan 1 (Early Bad)");
  EXPECT_EQ(ch1->GetCellText(4, 5), "0 / 0");
  QTest::mouseClick(dialog.ViewButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.ViewLabel()->text().toStdString(), "Scan 2 (All Bad)");
  EXPECT_EQ(ch1->GetCellText(4, 5), "6 / 5");

  // Changing views leaves the report reader running; closing through Cancel has to stop it along
  // with hiding the window.
  EXPECT_TRUE(dialog.IsReading());
  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.IsReading());
}

// A report that shrinks, here from 17 bytes to 7, clears the list instead of showing the new text.
// Once it grows again it is read from its start, so "again" appears together with "and more".
TEST_F(TestMessageDlgTest, ReportRewrittenShorterEmptiesTheList) {
  Report("one\r\ntwo\r\nthree\r\n");
  CTestMessageDlg dialog;
  Fill(dialog);
  dialog.show();
  Settle(dialog);
  EXPECT_EQ(dialog.ReportList()->count(), 3);
  Report("again\r\n");
  Settle(dialog);
  EXPECT_EQ(dialog.ReportList()->count(), 0);
  Report("again\r\nand more\r\n");
  Settle(dialog);
  EXPECT_EQ(Shown(*dialog.ReportList()), (std::vector<std::string>{"again", "and more"}));
  dialog.reject();
}

// The boundary of the split: 40 characters fill the head completely and nothing is left for the
// tail.
TEST_F(TestMessageDlgTest, MessageOfFortyCharactersLeavesTheTailEmpty) {
  CTestMessageDlg dialog;
  Fill(dialog);
  dialog.m_strErrorMessage = std::string(40, 'x');
  dialog.show();
  EXPECT_EQ(dialog.MessageHead()->text().size(), 40);
  EXPECT_EQ(dialog.MessageTail()->text().toStdString(), "");
  dialog.reject();
}

TEST_F(TestMessageDlgTest, OpenFileAndFolderGoToTheDesktop) {
  Report("x\r\n");
  CTestMessageDlg dialog;
  Fill(dialog);
  std::vector<std::pair<std::string, std::string>> opened;
  // Stands in for the desktop call, so the test records verb and path and no program is started.
  dialog.shellOpen = [&](const char* verb, const QString& path) { opened.emplace_back(verb, path.toStdString()); };
  dialog.show();
  QTest::mouseClick(dialog.OpenFileButton(), Qt::LeftButton);
  QTest::mouseClick(dialog.OpenFolderButton(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 2u);
  // The fields hold relative paths with backslashes; what reaches the desktop call is the host's
  // path. A file gets the verb "open", a folder "explore".
  EXPECT_EQ(opened[0], (std::pair<std::string, std::string>{"open", Host("Log/D_Reports/PC_3_Report.txt")}));
  EXPECT_EQ(opened[1], (std::pair<std::string, std::string>{"explore", Host("Log/D_Reports")}));
  dialog.reject();
}

TEST_F(TestMessageDlgTest, SpaceGoesOnOnlyAtTheBurnInResultStation) {
  BlockInfoRecord rdt = Record("RDT", 3);
  rdt.early[10][1][3] = 5;  // die 1 of CE 10: shown in channel 1, over the limit
  WriteFile("Configuration/Temp/#3.bin", Bytes(rdt));
  {
    CTestMessageDlg dialog;
    Fill(dialog);
    dialog.show();
    // At the MP station the key must neither close the dialog nor set the go-on mark, which is why
    // both are checked.
    QTest::keyClick(dialog.ReportList(), Qt::Key_Space);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.m_nGoOn, 0);
    dialog.reject();
  }
  Station("RDTResult");
  // The first dialog has ended with its block, so this one is built with the new station already
  // in the settings file.
  CTestMessageDlg dialog;
  Fill(dialog);
  dialog.m_bRdtResult = true;
  dialog.show();
  // At this station the dialog opens on the RDT view.
  EXPECT_EQ(dialog.ViewLabel()->text().toStdString(), "RDT");
  EXPECT_EQ(dialog.ViewButton()->text().toStdString(), "Scan 1");
  EXPECT_EQ(dialog.ChannelList(1)->GetCellText(2, 5), "5 / 0");
  EXPECT_EQ(dialog.OverLimitText()->text().toStdString(), "CE_10,  bad block too much!!");
  EXPECT_TRUE(dialog.ChannelList(0)->isEnabled());
  // Space normally presses a focused push button. Sent to the view button here, it must close the
  // dialog with the go-on mark set and end the reading.
  QTest::keyClick(dialog.ViewButton(), Qt::Key_Space);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.m_nGoOn, 1);
  EXPECT_FALSE(dialog.IsReading());
}

}  // namespace
