// The Test Message dialog of a slot that failed an MP pass on an 8-slot simulated
// line: what the worker left (status, report, block-info file) is what it shows.
// The line fixture comes before any Qt header (Qt's "slots" keyword).
#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
// clang-format off
#include "ui/mainpage/CTestMessageDlg.h"
// clang-format on

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ui/controls/CReportListCtrl.h"

using namespace mainpage;

namespace {

class TestMessageAfterRunTest : public linetest::LineFlowFixture {
 protected:
  // The slot's device report below the log folder, as a path from the tool folder.
  std::string ReportOfSlot(int slot) const {
    const std::string suffix = "_" + std::to_string(slot) + "_Report.txt";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return entry.path().string();
    }
    return {};
  }
};

TEST_F(TestMessageAfterRunTest, ShowsWhatTheFailedSlotLeft) {
  Prepare("MP", kStationMP, false);
  simtest::SimTestLine line(linetest::LineText(8, false, "boot", "[slot 3]\nbad_blocks = seed:300\n"), false);
  const std::vector<CStationPass::Outcome> outcomes = RunPass(line);
  ASSERT_EQ(outcomes.size(), 8u);
  const CStationPass::Outcome& failed = outcomes[2];
  ASSERT_EQ(failed.verdict, "fail") << linetest::Describe(failed);
  EXPECT_EQ(outcomes[3].verdict, "pass") << linetest::Describe(outcomes[3]);
  const std::string report = ReportOfSlot(3);
  ASSERT_FALSE(report.empty());

  CTestMessageDlg dialog;
  dialog.m_nSlot = 3;
  dialog.m_strReportFile = report;
  dialog.m_strReportFolder = std::filesystem::path(report).parent_path().string();
  dialog.m_strState = "Fail";
  dialog.m_strErrorCode = FormatErrorCode(failed.code);
  dialog.m_strErrorMessage = failed.message;
  dialog.show();
  dialog.RefreshReport();
  QCoreApplication::processEvents();

  EXPECT_EQ(dialog.ErrorCodeText()->text().toStdString(), FormatErrorCode(failed.code));
  EXPECT_EQ((dialog.MessageHead()->text() + dialog.MessageTail()->text()).toStdString(), failed.message);
  const QListWidget* list = dialog.ReportList();
  ASSERT_GT(list->count(), 2);
  bool start = false;
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_FALSE(list->item(i)->text().trimmed().isEmpty());
    start = start || list->item(i)->text().contains("SlotNo:3");
  }
  EXPECT_TRUE(start);
  // The fail report closes the report; the list ends there, selected.
  EXPECT_TRUE(list->item(list->count() - 1)->text().startsWith("[ Error End ]"));
  EXPECT_EQ(list->currentRow(), list->count() - 1);

  // The scan's records: some CE shows bad blocks in the Scan 2 or Scan 1 view.
  auto anyBad = [&] {
    for (int ch = 0; ch < 2; ++ch)
      for (int row = 0; row < 8; ++row)
        if (dialog.ChannelList(ch)->GetCellText(row, 1) != "0") return true;
    return false;
  };
  bool seen = anyBad();
  QTest::mouseClick(dialog.ViewButton(), Qt::LeftButton);  // RDT
  QTest::mouseClick(dialog.ViewButton(), Qt::LeftButton);  // Scan 1
  seen = seen || anyBad();
  EXPECT_TRUE(seen);
  dialog.reject();
  EXPECT_FALSE(dialog.IsReading());
}

}  // namespace
