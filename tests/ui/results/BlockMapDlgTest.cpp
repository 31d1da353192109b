// The map dialog on a real later-bad scan report of the simulated line: the cells
// and headers it shows, the legend, the CE-group scroll buttons, and the choice of
// another report (or none) when the slot's report is not there.
#include "engine/SimStepFixture.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "ui/results/CBlockMapDlg.h"

namespace {

using enginetest::SimLineText;

// Builds the block map dialog from a report that a simulated scan has just written, and checks
// what a user would see and click. ScanReport runs the engine's scan and hands back only the
// report's path; the dialog loads that file while it is constructed, and calls the picker it was
// given when the file is not there. Back and Text read the table models through Qt roles, so cells
// are compared as the view gets them.
class BlockMapDlgTest : public enginetest::SimStepFixture {
 protected:
  // The Later Bad Result page's scan of slot 1: early, later and burn-in bad blocks
  // on two CEs.
  std::string ScanReport() {
    SetParam("Options", "Scan_MaxBadPercent", "20");
    SetTool("Show_ScanBadBlkAddr", "1");
    simtest::SimTestLine line(
        SimLineText(1, "tester",
                    "ce_count = 2\ndies = 2\nblocks_per_die = 64\nplanes = 2\nbad_blocks = list:0/1,1/70\n"
                    "later_bad_blocks = list:0/9:e,1/66:r\n"));
    auto e = SlotEngine(line, 1);
    // EXPECT is used because gtest's ASSERT needs a function returning void; a failed step is
    // recorded and the path is still returned. The simulated line ends with this function, so the
    // tests work from the report file alone.
    EXPECT_TRUE(e->GetSystemInfo()) << e->Result().message;
    e->SetStationCode(3);
    EXPECT_TRUE(e->ScanBadBlock(false, 0, nullptr, 50, true, nullptr, true)) << e->Result().message;
    return ReportName(1);
  }
  static QColor Back(QTableView* view, int row, int column) {
    return view->model()->data(view->model()->index(row, column), Qt::BackgroundRole).value<QColor>();
  }
  static QString Text(QTableView* view, int row, int column) {
    return view->model()->data(view->model()->index(row, column), Qt::DisplayRole).toString();
  }
};

TEST_F(BlockMapDlgTest, ShowsTheSlotsReportAsTwoChannelGrids) {
  const std::string report = ScanReport();
  int asked = 0;
  results::CBlockMapDlg dlg(report, [&](const std::string&) {
    ++asked;
    return std::string();
  });
  EXPECT_EQ(asked, 0);
  // The click checks below need the grid's scroll range, which Qt works out when it lays out a
  // shown view.
  dlg.show();
  QTableView* ch0 = dlg.Grid(0);
  ASSERT_GT(ch0->model()->rowCount(), 0);
  EXPECT_EQ(ch0->model()->rowCount(), static_cast<int>(dlg.Map().Grid(0).size()));
  EXPECT_EQ(ch0->model()->columnCount(), results::BlockMapModel::kColumns);
  EXPECT_EQ(ch0->model()->headerData(1, Qt::Horizontal).toString(), "CE_0");
  EXPECT_EQ(dlg.Grid(1)->model()->headerData(1, Qt::Horizontal).toString(), "CE_8");
  // A CE takes 17 columns, its label and sixteen blocks. CE_0's label is column 1, so the next
  // label is column 1 + 17 = 18.
  EXPECT_EQ(ch0->model()->headerData(18, Qt::Horizontal).toString(), "CE_1");
  EXPECT_TRUE(ch0->isColumnHidden(0));
  EXPECT_EQ(ch0->columnWidth(1), 60);
  EXPECT_EQ(ch0->columnWidth(2), 20);
  // Every cell shows what the model holds.
  for (int row = 0; row < ch0->model()->rowCount(); ++row) {
    for (int column = 1; column < results::BlockMapModel::kColumns; ++column) {
      const results::MapCell& cell = dlg.Map().Grid(0)[static_cast<size_t>(row)][static_cast<size_t>(column)];
      ASSERT_EQ(Text(ch0, row, column).toStdString(), cell.text) << row << "," << column;
      const QColor back = Back(ch0, row, column);
      // The map's colours hold red in the low byte: QColor(0x63, 0x37, 0xFF) packs to 0xFF3763.
      ASSERT_EQ(static_cast<uint32_t>(back.red() | back.green() << 8 | back.blue() << 16), cell.back);
    }
  }
  // Block 9 of CE 0 (a later bad block): row 0, column 11.
  EXPECT_EQ(Back(ch0, 0, 11), QColor(0x63, 0x37, 0xFF));
  EXPECT_EQ(Back(ch0, 0, 3), QColor(0, 0, 0));  // block 1: early bad
  EXPECT_EQ(dlg.LegendView()->model()->rowCount(), 3);
  EXPECT_FALSE(dlg.LegendView()->isEnabled());
  EXPECT_EQ(Text(dlg.LegendView(), 1, 1), "1_Later Bad");

  QScrollBar* bar = ch0->horizontalScrollBar();
  // Qt clamps a scroll bar to its maximum, so with less than two groups of room the clicks below
  // could not reach the expected value.
  ASSERT_GE(bar->maximum(), 2 * results::CBlockMapDlg::kGroupPixels);
  QTest::mouseClick(dlg.NextButton(0), Qt::LeftButton);
  QTest::mouseClick(dlg.NextButton(0), Qt::LeftButton);
  EXPECT_EQ(bar->value(), 2 * results::CBlockMapDlg::kGroupPixels);
  EXPECT_EQ(dlg.Grid(1)->horizontalScrollBar()->value(), 0);
  QTest::mouseClick(dlg.PrevButton(0), Qt::LeftButton);
  EXPECT_EQ(bar->value(), results::CBlockMapDlg::kGroupPixels);
}

TEST_F(BlockMapDlgTest, AMissingReportAsksForAnotherOrShowsAnEmptyMap) {
  const std::string report = ScanReport();
  std::string askedIn;
  {
    results::CBlockMapDlg dlg(".\\Log\\D_Reports\\gone_7_Report.txt", [&](const std::string& folder) {
      askedIn = folder;
      return std::string();
    });
    // The picker gets the missing file's folder without the file name; its empty answer means that
    // nothing was chosen.
    EXPECT_EQ(askedIn, ".\\Log\\D_Reports");
    EXPECT_FALSE(dlg.Map().BurnInForm());
    EXPECT_EQ(dlg.Grid(0)->model()->rowCount(), 0);
    EXPECT_EQ(dlg.Grid(0)->model()->columnCount(), results::BlockMapModel::kColumns);
    EXPECT_EQ(dlg.LegendView()->model()->rowCount(), 3);
  }
  results::CBlockMapDlg chosen(".\\Log\\D_Reports\\gone_7_Report.txt", [&](const std::string&) { return report; });
  EXPECT_EQ(chosen.ReportPath(), report);
  EXPECT_GT(chosen.Grid(0)->model()->rowCount(), 0);
}

}  // namespace
