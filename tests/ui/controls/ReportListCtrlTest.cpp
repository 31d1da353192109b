/*
 * Drives a real CReportListCtrl on a shown page with synthesized mouse and key events as well as
 * direct calls, then reads the result back through its getters and signals. The fixture builds a
 * fresh page and list for each test. Fill gives the list columns and rows, and Column reads one
 * column from top to bottom, so a new row order can be compared as a whole vector. CellCenter and
 * ClickHeader turn cells and headers into click positions, which need a page that is already laid
 * out. The page is a widget held by the fixture, so a QApplication must exist before a fixture is
 * constructed.
 */
#include "ui/controls/CReportListCtrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

namespace {

using namespace ctl;

// A shown list with columns, on a page.
class ReportList : public ::testing::Test {
 protected:
  // The page is passed as the list's parent and the fixture does not delete the list itself, so
  // list_ is only a borrowed pointer.
  void SetUp() override {
    page_.resize(520, 320);
    list_ = new CReportListCtrl(&page_);
    list_->CreateReport(&page_, 1509);
    page_.show();
    // Click positions come from real geometry, so nothing may run before the window is exposed. A
    // fatal failure here makes gtest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
  }

  // Every row needs at least its first text, because row[0] is read unconditionally. Setting the
  // header drops existing rows, so a second call starts over. A failed assertion returns from this
  // helper only, and the calling test goes on.
  void Fill(const std::string& spec, const std::vector<std::vector<std::string>>& rows) {
    ASSERT_TRUE(list_->SetColumnHeader(spec));
    for (const auto& row : rows) {
      const int r = list_->InsertRow(list_->GetItemCount(), row[0]);
      for (size_t c = 1; c < row.size(); ++c) list_->SetCellText(r, static_cast<int>(c), row[c]);
    }
  }

  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int r = 0; r < list_->GetItemCount(); ++r) out.push_back(list_->GetCellText(r, column));
    return out;
  }

  // visualRect answers in viewport coordinates, so the clicks must be sent to list_->viewport()
  // and not to the list.
  QPoint CellCenter(int row, int column) const {
    return list_->visualRect(list_->model()->index(row, column)).center();
  }

  // Aims at the middle of the section, away from the edges where a drag resizes columns. Column 0
  // with the default width of 100 is clicked at x = 50. The position is relative to the header's
  // viewport, which is also the widget that gets the click.
  void ClickHeader(int column) {
    QHeaderView* header = list_->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }

  QWidget page_;
  CReportListCtrl* list_ = nullptr;
};

TEST_F(ReportList, ColumnsFromTheSpecification) {
  // The empty piece between the two semicolons makes no column, so four pieces give three columns.
  // State names neither width nor alignment and gets 100 and left.
  ASSERT_TRUE(list_->SetColumnHeader("Name,150;Size,80,2;;State"));
  ASSERT_EQ(list_->GetColumnCount(), 3);
  EXPECT_EQ(list_->GetHeaderText(0), "Name");
  EXPECT_EQ(list_->GetHeaderText(1), "Size");
  EXPECT_EQ(list_->GetHeaderText(2), "State");
  EXPECT_EQ(list_->columnWidth(0), 150);
  EXPECT_EQ(list_->columnWidth(1), 80);
  EXPECT_EQ(list_->columnWidth(2), 100);
  EXPECT_EQ(list_->GetColumnAlignment(0), kAlignLeft);
  EXPECT_EQ(list_->GetColumnAlignment(1), kAlignRight);
  EXPECT_EQ(list_->GetColumnAlignment(2), kAlignLeft);
  EXPECT_EQ(list_->GetHeaderText(3), "");

  list_->InsertRow(0, "a");
  EXPECT_TRUE(list_->SetColumnHeader("Only"));
  EXPECT_EQ(list_->GetColumnCount(), 1);
  EXPECT_EQ(list_->GetItemCount(), 0) << "a new header drops every row";
  // A specification without a single name reports failure, yet the old column is already gone
  // afterwards.
  EXPECT_FALSE(list_->SetColumnHeader(";;"));
  EXPECT_EQ(list_->GetColumnCount(), 0);
}

TEST_F(ReportList, RowsCellsAndTypedTexts) {
  Fill("A;B;C;D", {});
  // The list has four columns: "x" fills the first, three texts fill the rest, and the fourth
  // extra text has no column to go to.
  EXPECT_EQ(list_->InsertRowTexts(0, "x", {"1", "2", "3", "dropped"}), 0);
  // A position past the end appends, so 5 becomes row 1 in a list of one row. A negative position
  // is refused with -1.
  EXPECT_EQ(list_->InsertRow(5, "appended"), 1);
  EXPECT_EQ(list_->InsertRow(-1, "bad"), -1);
  EXPECT_EQ(Column(3), (std::vector<std::string>{"3", ""}));
  list_->SetCellInt(1, 1, -42);
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so a signed conversion on the way
  // would show up as a negative text.
  list_->SetCellULong(1, 2, 4000000000UL);
  list_->SetCellChar(1, 3, 'Y');
  EXPECT_EQ(list_->GetCellText(1, 1), "-42");
  EXPECT_EQ(list_->GetCellText(1, 2), "4000000000");
  EXPECT_EQ(list_->GetCellText(1, 3), "Y");
  // Without a precision trailing zeros are dropped. With one, the decimals are padded, so 2.5 at 3
  // becomes "2.500".
  list_->SetCellDouble(0, 1, 2.50);
  list_->SetCellDouble(0, 2, 2.5, 3);
  EXPECT_EQ(list_->GetCellText(0, 1), "2.5");
  EXPECT_EQ(list_->GetCellText(0, 2), "2.500");
  list_->SetCellDate(0, 3, QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)));
  EXPECT_EQ(list_->GetCellText(0, 3), "2024/03/01 09:05:07");
  // An invalid date clears the cell instead of leaving the previous text.
  list_->SetCellDate(0, 3, QDateTime());
  EXPECT_EQ(list_->GetCellText(0, 3), "");
  EXPECT_FALSE(list_->SetCellText(2, 0, "no such row"));
  EXPECT_FALSE(list_->SetCellText(0, 4, "no such column"));

  EXPECT_TRUE(list_->SetRowData(1, 0xDEADBEEF));
  EXPECT_EQ(list_->GetRowData(1), 0xDEADBEEFu);
  // A missing row reads as 0, the same as a row whose data is 0, so the value alone cannot tell
  // whether a row exists.
  EXPECT_EQ(list_->GetRowData(9), 0u);
}

TEST_F(ReportList, CellColoursByCellRowColumnAndAll) {
  Fill("A;B;C", {{"0", "a", "b"}, {"1", "c", "d"}, {"2", "e", "f"}});
  // Cells without a colour of their own report the palette's colours, so the expected values are
  // taken from the palette and hold under any theme.
  const ColorRef window = FromQColor(list_->palette().color(QPalette::Base));
  const ColorRef windowText = FromQColor(list_->palette().color(QPalette::Text));
  EXPECT_EQ(list_->GetCellBkColor(0, 0), window);
  EXPECT_EQ(list_->GetCellTextColor(2, 2), windowText);

  list_->SetCellTextColor(-1, 2, 0x0000FF);  // column 2 of every row
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(list_->GetCellTextColor(r, 2), 0x0000FFu);
    EXPECT_EQ(list_->GetCellTextColor(r, 1), windowText);
  }
  // A column outside the list widens the call to the whole row, just as row -1 above widens it to
  // the whole column. Column 7 of 3 therefore colours all of row 1.
  list_->SetCellBkColor(1, 7, 0x00FF00);  // row 1, every column
  for (int c = 0; c < 3; ++c) EXPECT_EQ(list_->GetCellBkColor(1, c), 0x00FF00u);
  EXPECT_EQ(list_->GetCellBkColor(0, 0), window);
  list_->SetCellBkColor(2, 0, 0xFF0000);  // one cell
  EXPECT_EQ(list_->GetCellBkColor(2, 0), 0xFF0000u);
  EXPECT_EQ(list_->GetCellBkColor(2, 1), window);
  list_->SetCellBkColor(-1, -1, 0x123456);  // every cell
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(list_->GetCellBkColor(r, c), 0x123456u);
  }
  // Setting kDefaultColor takes the cell back to the palette colour, even after the call for every
  // cell. Only a missing row returns kDefaultColor itself.
  list_->SetCellBkColor(0, 0, kDefaultColor);
  EXPECT_EQ(list_->GetCellBkColor(0, 0), window);
  EXPECT_EQ(list_->GetCellBkColor(5, 0), kDefaultColor);

  // A new column starts with the system colours in every row.
  list_->InsertReportColumn(1, "New");
  // Inserting at 1 pushes the old column 1 to index 2, and its colour must travel with it.
  EXPECT_EQ(list_->GetCellBkColor(0, 1), window);
  EXPECT_EQ(list_->GetCellBkColor(0, 2), 0x123456u);
  // A ColorRef keeps red in its lowest byte: 0x123456 is red 0x56, green 0x34, blue 0x12.
  EXPECT_EQ(list_->item(1, 2)->background().color(), QColor(0x56, 0x34, 0x12));
}

TEST_F(ReportList, HeaderClicksSortAscendingDescendingAscending) {
  // The keys compare as hexadecimal, 9 < A (10) < 10 (16). As decimal numbers or plain texts they
  // would not give this order.
  Fill("Value;Tag", {{"10", "r0"}, {"9", "r1"}, {"A", "r2"}});
  list_->SetRowData(0, 100);
  list_->SetCellBkColor(0, 1, 0x0000FF, false);
  QSignalSpy sorted(list_, &CReportListCtrl::Sorted);

  ClickHeader(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "A", "10"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"r1", "r2", "r0"})) << "rows move whole";
  // Row r0 holds "10", the largest key, so its data and colour are looked up in row 2 after the
  // sort.
  EXPECT_EQ(list_->GetRowData(2), 100u);
  EXPECT_EQ(list_->GetCellBkColor(2, 1), 0x0000FFu) << "colours move with their row";
  ASSERT_EQ(sorted.count(), 1);
  // The signal carries the column first and then whether the order is ascending.
  EXPECT_EQ(sorted.at(0).at(0).toInt(), 0);
  EXPECT_TRUE(sorted.at(0).at(1).toBool());

  ClickHeader(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10", "A", "9"}));
  EXPECT_FALSE(list_->IsSortAscending());
  ClickHeader(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "A", "10"}));
  EXPECT_TRUE(list_->IsSortAscending());
  EXPECT_EQ(sorted.count(), 3);

  list_->SetCellText(0, 1, "changed");
  EXPECT_EQ(list_->GetSortColumn(), -1) << "a change forgets the sort";
}

TEST_F(ReportList, SortRangeOrdersOnlyItsRowsByTheCurrentSort) {
  Fill("N;Tag", {{"4", "r0"}, {"3", "r1"}, {"2", "r2"}, {"1", "r3"}, {"0", "r4"}});
  list_->SortColumn(0, true);
  ASSERT_EQ(Column(0), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  // Texts changed behind the list's back keep the sort state.
  list_->item(1, 0)->setText("3");
  list_->item(3, 0)->setText("1");
  list_->item(0, 0)->setText("9");

  // The first call has its start after its end, the second ends past the last row. Neither is
  // clamped to a valid range.
  list_->SortRange(3, 1);
  list_->SortRange(1, 7);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "3", "2", "1", "4"})) << "bad ranges do nothing";
  // Both ends are inclusive. Rows 1 to 3 hold 3, 2, 1 with tags r3, r2, r1, and come out as 1, 2,
  // 3 with r1, r2, r3.
  list_->SortRange(1, 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "1", "2", "3", "4"})) << "rows 0 and 4 stay";
  EXPECT_EQ(Column(1), (std::vector<std::string>{"r4", "r1", "r2", "r3", "r0"})) << "rows move whole";

  list_->SortColumn(0, false);  // 9, 4, 3, 2, 1
  // Rows 0 to 2 now read 9, 0, 3 and sort descending to 9, 3, 0. The 2 and 1 below stay although
  // they are larger than 0.
  list_->item(1, 0)->setText("0");
  list_->SortRange(0, 2);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "3", "0", "2", "1"})) << "descending";
  list_->ResetSortState();
  list_->SortRange(0, 4);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "3", "0", "2", "1"})) << "no sort column";
}

TEST_F(ReportList, SeparatorRowsAndUnsortableLists) {
  Fill("N", {{"3"}, {"1"}, {"---"}, {"2"}, {"0"}});
  list_->SetSeparatorText("---");
  // The separator stays at row 2 and splits the list, so 3, 1 and 2, 0 are sorted apart and 0 does
  // not rise above the dashes.
  list_->SortColumn(0, true);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "3", "---", "0", "2"}));

  list_->SortColumn(0, false);
  list_->SetSortable(false);
  EXPECT_EQ(list_->GetSortColumn(), -1);
  QSignalSpy sorted(list_, &CReportListCtrl::Sorted);
  // Neither the call nor the header click may act now. An ascending sort would have put 1 before
  // 3.
  list_->SortColumn(0, true);
  ClickHeader(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"3", "1", "---", "2", "0"}));
  EXPECT_EQ(sorted.count(), 0);

  list_->SetSortable(true);
  // Hiding the header overrides the flag set just before, so IsSortable is false although sorting
  // was switched on.
  list_->SetNoColumnHeader(true);
  EXPECT_FALSE(list_->IsSortable());
}

TEST_F(ReportList, CheckBoxClickInEachMode) {
  Fill("Drive;State", {{"d0", "a"}, {"d1", "b"}, {"d2", "c"}});
  QSignalSpy changed(list_, &CReportListCtrl::CheckboxChanged);

  // Mode 1 (normal): a click on the box flips it and tells the parent.
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, list_->CheckboxRect(1).center());
  EXPECT_TRUE(list_->GetRowCheck(1));
  ASSERT_EQ(changed.count(), 1);
  // The first argument is the row and the second tells which input caused the change.
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  EXPECT_EQ(changed.at(0).at(1).toInt(), CReportListCtrl::kLeftButtonDown);
  // The same click also selects and focuses the row, and all three states must hold at once for
  // the call to return true.
  EXPECT_TRUE(list_->ExamineItemStates(1, kRowSelected | kRowFocused | kRowChecked));

  // A click beside the box does not touch it.
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
  EXPECT_FALSE(list_->GetRowCheck(0));
  EXPECT_EQ(changed.count(), 1);

  // The space bar does not toggle a check box.
  list_->setFocus();
  // Qt's item views normally toggle a checkable item on Space, so the control has to suppress
  // that. The click on cell (0, 1) made row 0 current, so row 0 is the one that would flip.
  QTest::keyClick(list_, Qt::Key_Space);
  EXPECT_FALSE(list_->GetRowCheck(0));
  EXPECT_TRUE(list_->GetRowCheck(1));

  // Mode 2 (single): checking another row unchecks the first.
  list_->SetCheckboxMode(kCheckSingle);
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, list_->CheckboxRect(2).center());
  EXPECT_TRUE(list_->GetRowCheck(2));
  EXPECT_FALSE(list_->GetRowCheck(1));
  // Unchecking row 1 sends no signal of its own: one from the first click and one for row 2 make
  // 2.
  EXPECT_EQ(changed.count(), 2);

  // Mode 3 (disabled): the click changes nothing and tells nobody.
  list_->SetCheckboxMode(kCheckDisabled);
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, list_->CheckboxRect(0).center());
  EXPECT_FALSE(list_->GetRowCheck(0));
  EXPECT_TRUE(list_->GetRowCheck(2));
  EXPECT_EQ(changed.count(), 2);

  // Mode 0: no boxes at all.
  list_->SetCheckboxMode(kCheckNone);
  // Row 2 was still checked in the disabled mode. Without boxes it reads as unchecked, and setting
  // a check is refused.
  EXPECT_FALSE(list_->GetRowCheck(2));
  EXPECT_FALSE(list_->SetRowCheck(0, true));
}

TEST_F(ReportList, SingleCheckRuleFromCodeAndStates) {
  Fill("A", {{"0"}, {"1"}, {"2"}, {"3"}});
  list_->SetRowCheck(1, true);
  list_->SetRowCheck(3, true);
  list_->SetCheckboxMode(kCheckSingle);  // the first checked row wins
  EXPECT_TRUE(list_->GetRowCheck(1));
  EXPECT_FALSE(list_->GetRowCheck(3));
  EXPECT_TRUE(list_->SetItemStates(0, kRowChecked | kRowSelected));
  EXPECT_FALSE(list_->GetRowCheck(1)) << "checking from row 0 clears later rows";
  EXPECT_EQ(list_->GetRowCount(kRowChecked), 1);
  EXPECT_EQ(list_->FindNextRow(kRowChecked), 0);
  // Rows 1, 2 and 3 are unchecked. Without a start the backward search begins at the last row;
  // with a start that row itself is left out, so 3 leads to 2.
  EXPECT_EQ(list_->FindPrevRow(kRowUnchecked), 3);
  EXPECT_EQ(list_->FindPrevRow(kRowUnchecked, 3), 2);
  // Row 0 is the only selected row and the search starts after it.
  EXPECT_EQ(list_->FindNextRow(kRowSelected, 0), -1);

  list_->SetCheckboxMode(kCheckNormal);
  // One of four rows was checked, so flipping the checks leaves three. The next call returns how
  // many rows it unchecked.
  list_->InvertStates(1);
  EXPECT_EQ(list_->GetRowCount(kRowChecked), 3);
  EXPECT_EQ(list_->SetAllItemStates(kRowChecked, kRowUnchecked), 3);
  EXPECT_EQ(list_->GetRowCount(kRowChecked), 0);
  list_->SetRowCheck(2, true);
  EXPECT_EQ(list_->DeleteRows(kRowChecked), 1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"0", "1", "3"}));
  // Flags of 0 match no row, so nothing is deleted. Deleting everything needs kRowAny.
  EXPECT_EQ(list_->DeleteRows(0), 0);
  EXPECT_EQ(list_->DeleteRows(kRowAny), 3);
}

TEST_F(ReportList, MoveAndSwapRowsKeepTheirContent) {
  Fill("A;B", {{"0", "x0"}, {"1", "x1"}, {"2", "x2"}, {"3", "x3"}});
  list_->SetRowData(0, 7);
  list_->SetRowCheck(0, true);
  list_->SetCellTextColor(0, 1, 0x0000FF, false);
  // Returns the row's new index. The data, check and text colour set on row 0 are then looked up
  // at 3.
  EXPECT_EQ(list_->MoveRowToBottom(0), 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "0"}));
  EXPECT_EQ(list_->GetRowData(3), 7u);
  EXPECT_TRUE(list_->GetRowCheck(3));
  EXPECT_EQ(list_->GetCellTextColor(3, 1), 0x0000FFu);
  EXPECT_EQ(list_->MoveRowUp(3, 2), 1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "0", "2", "3"}));
  EXPECT_EQ(list_->MoveRowToTop(2), 0);
  // Moving a row onto itself succeeds and returns its index, while a missing source row gives -1.
  EXPECT_EQ(list_->MoveRow(1, 1), 1);
  EXPECT_EQ(list_->MoveRow(9, 0), -1);
  EXPECT_TRUE(list_->SwapRows(0, 3));
  // The two moves left 2, 1, 0, 3, and swapping the ends gives 3, 1, 0, 2.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"x3", "x1", "x0", "x2"}));
  EXPECT_TRUE(list_->SwapRows(2, 2));
  EXPECT_FALSE(list_->SwapRows(0, 4));
  EXPECT_TRUE(list_->DeleteRow(0, true));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"x1", "x0", "x2"}));
}

// Two clicks on a selected row open the editor; keys commit, cancel and move it.
TEST_F(ReportList, InPlaceEditByMouseAndKeys) {
  Fill("A;B;C", {{"a0", "b0", "c0"}, {"a1", "b1", "c1"}});
  list_->SetEditable(true);
  QSignalSpy edited(list_, &CReportListCtrl::CellEdited);

  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, CellCenter(1, 1));
  EXPECT_FALSE(list_->IsEditing()) << "the first click only selects";
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, CellCenter(1, 1));
  ASSERT_TRUE(list_->IsEditing());
  EXPECT_EQ(list_->EditRow(), 1);
  EXPECT_EQ(list_->EditColumn(), 1);
  // The pointer is fetched once and used for every later edit in this test, so the control must
  // keep the same editor alive when an edit ends.
  QLineEdit* editor = list_->GetEditControl();
  EXPECT_EQ(editor->text(), QString("b1"));
  EXPECT_TRUE(editor->isVisible());

  // Typed text replaces the selected text; Enter commits.
  QTest::keyClicks(editor, "new");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(list_->IsEditing());
  EXPECT_EQ(list_->GetCellText(1, 1), "new");
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).toInt(), 1);
  EXPECT_EQ(edited.at(0).at(1).toInt(), 1);

  // Esc cancels.
  ASSERT_TRUE(list_->BeginEdit(0, 0));
  QTest::keyClicks(editor, "zzz");
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(list_->GetCellText(0, 0), "a0");
  EXPECT_EQ(edited.count(), 1);

  // Tab on the last column wraps to the first column of the same row.
  ASSERT_TRUE(list_->BeginEdit(0, 2));
  QTest::keyClicks(editor, "C");
  QTest::keyClick(editor, Qt::Key_Tab);
  // Tab commits before it moves, so "C" is already in the cell while the editor stands on column
  // 0.
  EXPECT_EQ(list_->GetCellText(0, 2), "C");
  EXPECT_EQ(list_->EditRow(), 0);
  EXPECT_EQ(list_->EditColumn(), 0);

  // Down moves to the next row; on the last row it is not consumed and nothing commits.
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(list_->EditRow(), 1);
  QTest::keyClicks(editor, "pending");
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_TRUE(list_->IsEditing());
  // The refused Down leaves the typed text in the editor only. The Up that follows does move, and
  // that move commits it.
  EXPECT_EQ(list_->GetCellText(1, 0), "a1");
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(list_->GetCellText(1, 0), "pending");
  EXPECT_EQ(list_->EditRow(), 0);

  // Committing an unchanged text tells nobody.
  const int before = edited.count();
  // The keypad Enter ends the edit as Return did above. Cell (0, 0) still holds "a0", so there is
  // no change to signal.
  QTest::keyClick(editor, Qt::Key_Enter);
  EXPECT_EQ(edited.count(), before);
  EXPECT_FALSE(list_->EndEdit(true)) << "nothing to end";

  list_->SetEditable(false);
  EXPECT_FALSE(list_->BeginEdit(0, 0));
}

TEST_F(ReportList, EditingEndsOnChangesAndDeletes) {
  Fill("A;B", {{"a0", "b0"}, {"a1", "b1"}});
  list_->SetEditable(true);
  ASSERT_TRUE(list_->BeginEdit(0, 1));
  list_->GetEditControl()->setText("kept");
  // The insertion goes below the edited row, yet it still ends the edit and keeps the typed text.
  list_->InsertRow(2, "a2");  // commits
  EXPECT_EQ(list_->GetCellText(0, 1), "kept");
  ASSERT_TRUE(list_->BeginEdit(1, 1));
  list_->GetEditControl()->setText("lost");
  list_->DeleteRow(1);  // the edited row: cancelled
  EXPECT_FALSE(list_->IsEditing());
  // Rows a0 and a2 remain. The empty text belongs to a2, which was inserted with only its first
  // cell.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"kept", ""}));
}

TEST_F(ReportList, CellTooltipTexts) {
  std::string spec;
  // The trailing semicolon adds no column, so this gives exactly 20, enough to reach past the
  // first group of numbers.
  for (int c = 0; c < 20; ++c) spec += "C" + std::to_string(c) + ",20;";
  Fill(spec, {{"r0"}, {"r1"}});
  list_->SetCellText(1, 18, "between groups");
  list_->SetCellText(1, 1, "row title");
  // Columns 2 to 17 number sixteen cells, continuing from row to row: row 1 starts at 1 * 16 + 0 =
  // 16 and ends at 31. Column 18 shows its own text, and column 19 starts a new group at 16 again.
  EXPECT_EQ(list_->CellTooltipText(1, 2), QString("16"));
  EXPECT_EQ(list_->CellTooltipText(1, 17), QString("31"));
  EXPECT_EQ(list_->CellTooltipText(1, 18), QString("between groups"));
  EXPECT_EQ(list_->CellTooltipText(1, 19), QString("16"));
  // Columns 0 and 1 give no tooltip, even when the cell has a text.
  EXPECT_EQ(list_->CellTooltipText(1, 1), QString());
  EXPECT_EQ(list_->CellTooltipText(-1, 5), QString());
}

TEST_F(ReportList, StylesAndImages) {
  Fill("A;B", {{"a", "b"}});
  list_->SetReportExStyle(0);
  // Some style bits are kept on whatever the caller passes, so 0 reads back as 0x422. Grid lines
  // add the lowest bit.
  EXPECT_EQ(list_->GetReportExStyle(), 0x422u);
  list_->SetGridLines(true);
  EXPECT_TRUE(list_->showGrid());
  EXPECT_EQ(list_->GetReportExStyle(), 0x423u);
  list_->SetGridLines(false);
  EXPECT_FALSE(list_->showGrid());

  list_->SetImageList(16);
  QPixmap dot(16, 16);
  dot.fill(Qt::red);
  // The returned index serves both cells and headers. -1 means no image, and a missing row gives
  // the same answer.
  const int image = list_->AddRowImage(QIcon(dot));
  EXPECT_TRUE(list_->SetItemImage(0, 1, image));
  EXPECT_EQ(list_->GetItemImage(0, 1), image);
  EXPECT_EQ(list_->GetItemImage(0, 0), -1);
  EXPECT_EQ(list_->GetItemImage(3, 0), -1);
  EXPECT_TRUE(list_->SetHeaderImage(1, image));
  EXPECT_EQ(list_->GetHeaderImage(1), image);
  EXPECT_EQ(list_->GetHeaderImage(0), -1);
}

}  // namespace
