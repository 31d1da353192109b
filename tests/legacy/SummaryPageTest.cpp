/*
 * Shows the summary page over a temporary tool folder and checks its lists, its firmware header
 * box and its file commands. The fixture writes a param.ini that names the log folder and a
 * firmware image, and builds that image. A test then writes the run summary, shows the page and
 * reads the controls back. The summary has to be written before Show, because the page loads it
 * when it is shown; the page's messages go to a recording sink.
 */
#include "legacy/CSecondPropertyPage.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>

#include "sim/FirmwareImageBuilder.h"
#include "support/RecordingMessageSink.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using legacy::CSecondPropertyPage;

class SummaryPage : public ::testing::Test {
 protected:
  SummaryPage() {
    folder_.dir().write("param.ini",
                        "[General Info]\r\nWorkingNo=A1\r\n[Log Path]\r\nSetLogFolderPath=.\\run\r\n"
                        "[Device Info]\r\nControllerType=QX7310\r\nISP_MPBINCode=.\\fw\\mp.bin\r\n");
    sim::FirmwareImageSpec spec;
    // Each byte holds two decimal digits as hex, so these seven read as 2018-0517-10:30:45 in the
    // header box.
    spec.buildTime = {0x20, 0x18, 0x05, 0x17, 0x10, 0x30, 0x45};
    const std::vector<uint8_t> image = sim::BuildSingleImageFile(spec);
    folder_.dir().write("fw/mp.bin", std::string(image.begin(), image.end()));
  }
  void Summary(const std::string& text) { folder_.dir().write("run/_Summary.log", text); }
  void Show() {
    page_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
  }
  static std::vector<std::string> Row(const ctl::CReportListCtrl* list, int row) {
    return {list->GetCellText(row, 0), list->GetCellText(row, 1), list->GetCellText(row, 2)};
  }

  // The order of these members matters: the folder and the message sink exist before the page and
  // outlive it. The page is built before the constructor body writes param.ini, so it must not
  // depend on that file until it is shown.
  uitest::ToolFolder folder_{"TestStation=MP\r\n"};
  testsupport::ScopedMessageSink messages_;
  CSecondPropertyPage page_;
};

TEST_F(SummaryPage, ShowsTotalsCodesByCountAndTheImageHeader) {
  Summary(
      "[Time]\r\nEnd Time=2024-03-02 10:05:03\r\n[Results]\r\nPass=6\r\nTotalErrorCount=4\r\n"
      "[ErrorList]\r\nErrorCode=count\r\nI_x01=1\r\nF_E04=3\r\n");
  Show();
  // The streamed text is evaluated only when the check fails, so the first message is not indexed
  // while the list is empty.
  EXPECT_EQ(messages_->Count(), 0u) << messages_->Shown()[0].text;
  EXPECT_EQ(page_.SummaryPath(), ".\\run\\_Summary.log");
  ASSERT_TRUE(page_.TotalList()->isVisible());
  ASSERT_EQ(page_.TotalList()->GetItemCount(), 3);
  EXPECT_EQ(Row(page_.TotalList(), 0), (std::vector<std::string>{"Total Fail Card", "4", "40.00%"}));
  EXPECT_EQ(Row(page_.TotalList(), 1), (std::vector<std::string>{"Total Pass Card", "6", "60.00%"}));
  EXPECT_EQ(Row(page_.TotalList(), 2), (std::vector<std::string>{"Total Card", "10", "100%"}));
  EXPECT_EQ(page_.TotalList()->GetHeaderText(0), "Item ");

  ASSERT_EQ(page_.ErrorList()->GetItemCount(), 2) << "the template key is not a code";
  // The file lists I_x01 first, but the page puts the higher count on top. The rates are shares of
  // the 4 failures: 3 / 4 and 1 / 4.
  EXPECT_EQ(Row(page_.ErrorList(), 0), (std::vector<std::string>{"F_E04", "3", "75.00%"}));
  EXPECT_EQ(Row(page_.ErrorList(), 1), (std::vector<std::string>{"I_x01", "1", "25.00%"}));
  EXPECT_FALSE(page_.ErrorList()->IsEditable());

  const QStringList header = page_.HeaderBox()->toPlainText().split('\n');
  ASSERT_EQ(header.size(), 9);
  EXPECT_EQ(header[0], "BIN Build Time: 2018-0517-10:30:45");
  EXPECT_EQ(header[2], "IC Version: 3111SB");
  // These controls start hidden. Other tests here see 1272, 1511 and 1513 appear with the workbook
  // choice and 1273 after a text save.
  for (int id : {1, 2, 1272, 1273, 1511, 1512, 1513, 1529}) EXPECT_FALSE(page_.Control(id)->isVisible()) << id;
}

TEST_F(SummaryPage, MissingSummaryIsToldAndListsStayHidden) {
  Show();
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(messages_->Shown()[0].text, "Don't found _Summary.log file !!!");
  EXPECT_FALSE(page_.TotalList()->isVisible());
  EXPECT_FALSE(page_.ErrorList()->isVisible());
  EXPECT_EQ(page_.HeaderBox()->toPlainText().split('\n').size(), 9) << "the header still shows";
}

TEST_F(SummaryPage, KeysNeverReachTheControls) {
  Summary("[Results]\r\nPass=1\r\nTotalErrorCount=0\r\n");
  Show();
  page_.HeaderBox()->setFocus();
  const int position = page_.HeaderBox()->textCursor().position();
  // Ctrl+Home would move the cursor to 0, so the check needs a start position above 0 to prove
  // anything. Escape would close a dialog that handled it.
  ASSERT_GT(position, 0);
  QTest::keyClick(page_.HeaderBox(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(page_.HeaderBox(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(page_.ErrorList(), Qt::Key_Escape);
  EXPECT_FALSE(page_.HeaderBox()->textCursor().hasSelection());
  EXPECT_EQ(page_.HeaderBox()->textCursor().position(), position);
  EXPECT_TRUE(page_.isVisible());
}

TEST_F(SummaryPage, WorkbookChoiceListsTheReportFolder) {
  Summary("[Results]\r\nPass=1\r\n");
  folder_.dir().write("reports/Week1_Summary.xls", "");
  folder_.dir().write("reports/Week2_Summary.xls", "");
  folder_.dir().write("reports/other.xls", "");
  page_.SetReportFolder(".\\reports");
  Show();
  page_.OnBnClickedAnotherSummary();
  EXPECT_TRUE(page_.AnotherWorkbook());
  QStringList entries;
  for (int i = 0; i < page_.WorkbookCombo()->count(); ++i) entries << page_.WorkbookCombo()->itemText(i);
  // The run's own summary comes first, then the workbooks ending in _Summary.xls; other.xls is
  // left out.
  EXPECT_EQ(entries,
            (QStringList{".\\run\\_Summary.log", ".\\reports\\Week1_Summary.xls", ".\\reports\\Week2_Summary.xls"}));
  EXPECT_EQ(page_.WorkbookCombo()->currentIndex(), 0);
  for (int id : {1272, 1511, 1513}) EXPECT_TRUE(page_.Control(id)->isVisible()) << id;
  page_.OnBnClickedAnotherSummary();
  for (int id : {1272, 1511, 1513}) EXPECT_FALSE(page_.Control(id)->isVisible()) << id;
}

TEST_F(SummaryPage, TextSaveNeedsAReportName) {
  Summary("[Results]\r\nPass=1\r\n");
  Show();
  // The report folder is the run folder on purpose: with an empty report name the target would be
  // _Summary.log itself. With the name A1 it becomes A1_Summary.log.
  page_.SetReportFolder(".\\run");
  page_.SetReportText("report text");
  page_.OnBnClickedSaveText();
  EXPECT_EQ(folder_.dir().read("run/_Summary.log"), "[Results]\r\nPass=1\r\n") << "the run summary is never replaced";
  page_.SetReportName("A1");
  page_.OnBnClickedSaveText();
  EXPECT_EQ(folder_.dir().read("run/A1_Summary.log"), "report text");
  EXPECT_TRUE(page_.Control(1273)->isVisible());
  EXPECT_EQ(CSecondPropertyPage::AppendFileText(".\\run\\A1_Summary.log", "+more"), 0);
  EXPECT_EQ(folder_.dir().read("run/A1_Summary.log"), "report text+more");
  // Appending does not create a file: a missing one gives 1, where success gives 0.
  EXPECT_EQ(CSecondPropertyPage::AppendFileText(".\\run\\none.log", "x"), 1);
}

}  // namespace
