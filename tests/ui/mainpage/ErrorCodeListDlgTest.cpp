// The Error Code List dialog opened as the main page opens it.
#include "ui/mainpage/CErrorCodeListDlg.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "ui/controls/CReportListCtrl.h"
#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

// Opens the dialog on a list file written into the fixture's folder and reads the result back
// through its list control. The file must be written before the dialog is created and shown.
// Closing is tested through the real Cancel button.
class ErrorCodeListDlgTest : public mainpagetest::MainPageFixture {};

TEST_F(ErrorCodeListDlgTest, ShowsTheFileRowsAndEmptiesOnCancel) {
  // Three kinds of line: all fields present, blank, and one without its third field.
  WriteFile("Configuration/System/ErrorCodeList.txt",
            "I_x01\tCommand issue\tretry the slot\r\n"
            "\r\n"
            "M_D10\tFlash type mismatch\r\n");
  CErrorCodeListDlg dialog;
  dialog.show();
  ctl::CReportListCtrl* list = dialog.List();
  ASSERT_EQ(list->GetColumnCount(), 3);
  EXPECT_EQ(list->GetHeaderText(0), "Code");
  EXPECT_EQ(list->GetHeaderText(1), "Description");
  EXPECT_EQ(list->GetHeaderText(2), "Other");
  // Widths in tenths of the list: 1, 6 and 3.
  EXPECT_EQ(list->columnWidth(1), 6 * list->columnWidth(0));
  // Exact multiples need a tenth that is rounded once and then multiplied: a list 455 wide gives
  // 45, 270 and 135, not 45, 273 and 136.
  EXPECT_EQ(list->columnWidth(2), 3 * list->columnWidth(0));
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetCellText(0, 0), "I_x01");
  EXPECT_EQ(list->GetCellText(0, 1), "Command issue");
  EXPECT_EQ(list->GetCellText(0, 2), "retry the slot");
  EXPECT_EQ(list->GetCellText(1, 0), "");  // the blank line is a row of its own
  EXPECT_EQ(list->GetCellText(2, 1), "Flash type mismatch");
  EXPECT_EQ(list->GetCellText(2, 2), "");

  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // The list pointer is still valid here, since closing only hides the dialog object; its rows and
  // columns are what gets cleared.
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->GetColumnCount(), 0);
}

TEST_F(ErrorCodeListDlgTest, MissingFileGivesAnEmptyList) {
  CErrorCodeListDlg dialog;
  dialog.show();
  // The columns do not depend on the file, so a missing one still shows the header.
  EXPECT_EQ(dialog.List()->GetColumnCount(), 3);
  EXPECT_EQ(dialog.List()->GetItemCount(), 0);
  dialog.reject();
}

}  // namespace
