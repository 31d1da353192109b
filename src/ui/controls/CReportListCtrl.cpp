/*
 * Builds a multi-column report list on QTableWidget, with its own sorting, row check boxes,
 * in-place editor and cell tips. Cells carry colours and image numbers in item data roles, the
 * hidden vertical header items carry one number per row, and the check state sits in column 0.
 * Methods that insert, remove, move or sort rows or columns first call EndEdit, because the open
 * edit is remembered only as a row and column number. Reordering lifts whole rows out with TakeRow
 * and puts them back with PutRow. Mouse presses run through HandleButton, which decides between
 * check box, selection and editing.
 */
#include "ui/controls/CReportListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cstdio>

namespace ctl {

namespace {

// The colours and image number are kept beside the brush and icon the item draws with, so the
// getters can return exactly the number that was set. The image role is used on column header
// items too.
constexpr int kTextColorRole = Qt::UserRole + 1;
constexpr int kBkColorRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
// Used on the row's vertical header item, not on cells, so the number belongs to the row and
// survives column changes.
constexpr int kRowDataRole = Qt::UserRole;

// An unknown format falls back to left. Vertical centring is added in each case because a bare
// horizontal flag would leave the text's vertical place unset.
Qt::Alignment AlignmentOf(int format) {
  switch (format) {
    case kAlignCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case kAlignRight: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CReportListCtrl::CReportListCtrl(QWidget* parent) : QTableWidget(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's own editing is switched off because BeginEdit and EndEdit run a single line edit instead.
  // Built-in sorting is off as well, so that setting a cell's text never makes the table move rows
  // by itself.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setShowGrid(false);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // Clickable sections double as the "sortable" flag that IsSortable reads, so a new list can be
  // sorted until SetSortable(false).
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CReportListCtrl::OnColumnClick);

  // The editor is a child of the viewport, so the rectangles visualRect returns can be used as its
  // geometry without conversion. It is made once, reused for each edit, and its keys pass through
  // eventFilter.
  editor_ = new QLineEdit(viewport());
  editor_->setFrame(true);
  editor_->hide();
  editor_->installEventFilter(this);
}

CReportListCtrl::~CReportListCtrl() = default;

// ----- Window and style -----

bool CReportListCtrl::CreateReport(QWidget* parent, int controlId, const QRect* rect) {
  // A null parent keeps the present one, and a null rect fills the parent's area. Qt hides a
  // widget when it is given a new parent, so the show() at the end is needed even if the list was
  // visible before.
  if (parent) setParent(parent);
  setProperty("controlId", controlId);
  if (rect) {
    setGeometry(*rect);
  } else {
    FitToParent();
  }
  SetReportExStyle(exStyle_);
  show();
  return true;
}

// The kExAlways bits are added on each call, so a caller can't clear them. The table's grid
// follows the stored bits here, which is why SetGridLines goes through this method rather than
// calling setShowGrid itself.
void CReportListCtrl::SetReportExStyle(uint32_t exStyle) {
  exStyle_ = exStyle | kExAlways;
  setShowGrid((exStyle_ & kExGridLines) != 0);
}

void CReportListCtrl::SetGridLines(bool on) {
  SetReportExStyle(on ? (exStyle_ | kExGridLines) : (exStyle_ & ~kExGridLines));
}

void CReportListCtrl::FitToParent() {
  if (QWidget* parent = parentWidget()) setGeometry(parent->rect());
}

void CReportListCtrl::SetNoColumnHeader(bool noHeader) {
  noHeader_ = noHeader;
  horizontalHeader()->setVisible(!noHeader);
}

bool CReportListCtrl::HasColumnHeader() const { return !noHeader_; }

// Does nothing while the header is hidden. Turning sorting off also forgets the last sort, so
// SortRange has no column to work with afterwards.
void CReportListCtrl::SetSortable(bool sortable) {
  if (!HasColumnHeader()) return;
  horizontalHeader()->setSectionsClickable(sortable);
  if (!sortable) ResetSortState();
  horizontalHeader()->viewport()->update();
}

bool CReportListCtrl::IsSortable() const { return HasColumnHeader() && horizontalHeader()->sectionsClickable(); }

// ----- Columns -----

bool CReportListCtrl::SetColumnHeader(const std::string& spec) {
  // The rows are dropped before the columns, so DeleteReportColumn has no check states to carry
  // along. All row content is lost even if the new spec yields no column, in which case the result
  // is false.
  EndEdit(true);
  setRowCount(0);
  DeleteAllColumns();
  int made = 0;
  for (const auto& column : ParseColumnSpec(spec)) {
    if (InsertReportColumn(columnCount(), column.name, column.format, column.width) >= 0) ++made;
  }
  return made > 0;
}

// Makes a cell with the palette's current colours, no image (-1) and the column's alignment.
// InsertRow and InsertReportColumn fill each new position with one, and other methods rely on that
// when they use item() without a null test.
QTableWidgetItem* CReportListCtrl::NewCell(int column) const {
  auto* item = new QTableWidgetItem;
  const ColorRef text = FromQColor(palette().color(QPalette::Text));
  const ColorRef back = FromQColor(palette().color(QPalette::Base));
  item->setData(kTextColorRole, text);
  item->setData(kBkColorRole, back);
  item->setForeground(ToQColor(text));
  item->setBackground(ToQColor(back));
  item->setData(kImageRole, -1);
  if (column >= 0 && column < static_cast<int>(columnFormats_.size())) {
    item->setTextAlignment(AlignmentOf(columnFormats_[static_cast<size_t>(column)]));
  }
  // ItemIsUserCheckable is left out on purpose of the click handling: with it Qt's delegate would
  // flip the box too, on top of the flip HandleButton makes.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

QTableWidgetItem* CReportListCtrl::Cell(int row, int column) const {
  if (!ValidRow(row) || !ValidColumn(column)) return nullptr;
  return item(row, column);
}

// A negative index fails with -1, and one past the end appends: with 3 columns, index 10 becomes
// 3. columnFormats_ must grow at the same index before NewCell runs, since NewCell reads the
// alignment from it.
int CReportListCtrl::InsertReportColumn(int index, const std::string& name, int format, int width, int /*subItem*/) {
  EndEdit(true);
  if (index < 0) return -1;
  index = std::min(index, columnCount());
  const int oldColumns = columnCount();
  insertColumn(index);
  columnFormats_.insert(columnFormats_.begin() + index,
                        format == kAlignCenter || format == kAlignRight ? format : kAlignLeft);
  auto* header = new QTableWidgetItem(ToQ(name));
  header->setTextAlignment(AlignmentOf(columnFormats_[static_cast<size_t>(index)]));
  setHorizontalHeaderItem(index, header);
  setColumnWidth(index, std::max(0, width));
  for (int r = 0; r < rowCount(); ++r) setItem(r, index, NewCell(index));
  // Check states live in column 0. After an insert at the front, the old first column is number 1,
  // so its checks are moved back to the new column 0.
  if (index == 0 && oldColumns > 0) RehomeCheck(1);
  return index;
}

bool CReportListCtrl::DeleteReportColumn(int index) {
  EndEdit(true);
  if (!ValidColumn(index)) return false;
  // Removing column 0 would take the check states with it. They are saved by row first and written
  // to the column that becomes the new column 0, if one is left.
  std::vector<QVariant> checks;
  if (index == 0) {
    for (int r = 0; r < rowCount(); ++r) checks.push_back(item(r, 0)->data(Qt::CheckStateRole));
  }
  removeColumn(index);
  columnFormats_.erase(columnFormats_.begin() + index);
  if (index == 0 && columnCount() > 0) {
    for (int r = 0; r < rowCount(); ++r) item(r, 0)->setData(Qt::CheckStateRole, checks[static_cast<size_t>(r)]);
  }
  if (sortColumn_ >= columnCount()) ResetSortState();
  return true;
}

// Moves the check state rather than copying it: an invalid QVariant on the source cell removes its
// box, so a row doesn't show two.
void CReportListCtrl::RehomeCheck(int fromColumn) {
  for (int r = 0; r < rowCount(); ++r) {
    QTableWidgetItem* from = item(r, fromColumn);
    QTableWidgetItem* to = item(r, 0);
    if (!from || !to) continue;
    to->setData(Qt::CheckStateRole, from->data(Qt::CheckStateRole));
    from->setData(Qt::CheckStateRole, QVariant());
  }
}

void CReportListCtrl::DeleteAllColumns() {
  while (columnCount() > 0) DeleteReportColumn(0);
}

// Gives an empty string while the header is hidden, even though the column still has its text. The
// cut at 255 counts UTF-16 units, so the returned UTF-8 string can be longer in bytes.
std::string CReportListCtrl::GetHeaderText(int column) const {
  if (!HasColumnHeader() || !ValidColumn(column)) return {};
  const QTableWidgetItem* header = horizontalHeaderItem(column);
  return header ? header->text().left(255).toStdString() : std::string();
}

bool CReportListCtrl::SetHeaderText(int column, const char* text) {
  if (!ValidColumn(column)) return false;
  QTableWidgetItem* header = horizontalHeaderItem(column);
  if (!header) return false;
  header->setText(text ? QString::fromUtf8(text) : QString());
  return true;
}

bool CReportListCtrl::SetHeaderImage(int column, int image, bool imageOnLeft) {
  if (!ValidColumn(column)) return false;
  // Without a list of its own, the header takes a copy of the row images at the first call. Images
  // added later with AddRowImage don't reach the header; SetHeaderImageList replaces the copy.
  if (!hasHeaderImages_) {
    headerImages_ = rowImages_;
    hasHeaderImages_ = true;
  }
  QTableWidgetItem* header = horizontalHeaderItem(column);
  if (!header) return false;
  // The number is stored even when no such image exists. The header then shows no icon, but
  // GetHeaderImage still returns that number.
  header->setData(kImageRole, image);
  header->setIcon(image >= 0 && image < headerImages_.size() ? headerImages_[image] : QIcon());
  // The header draws its image on the side the layout direction puts it.
  header->setData(kImageRole + 1, imageOnLeft);
  return true;
}

int CReportListCtrl::GetHeaderImage(int column) const {
  const QTableWidgetItem* header = ValidColumn(column) ? horizontalHeaderItem(column) : nullptr;
  if (!header) return -1;
  const QVariant v = header->data(kImageRole);
  return v.isValid() ? v.toInt() : -1;
}

void CReportListCtrl::SetHeaderImageList(const QList<QIcon>& images) {
  headerImages_ = images;
  hasHeaderImages_ = true;
}

// Reports left while the header is hidden, whatever the column's own format is. BeginEdit aligns
// the editor by this answer.
int CReportListCtrl::GetColumnAlignment(int column) const {
  if (!HasColumnHeader() || !ValidColumn(column)) return kAlignLeft;
  return columnFormats_[static_cast<size_t>(column)];
}

// ----- Rows and cells -----

int CReportListCtrl::InsertRow(int index, const std::string& text, uint32_t rowData) {
  // The sort state is dropped because a new row may not fit the order. A negative index returns
  // -1, but only after the edit was committed and the sort state reset; an index past the end
  // appends.
  EndEdit(true);
  ResetSortState();
  if (index < 0) return -1;
  index = std::min(index, rowCount());
  insertRow(index);
  // The row's number needs an item to live in, so a vertical header item is made even though that
  // header is hidden. SetRowData writes to it without a null test.
  auto* rowItem = new QTableWidgetItem;
  rowItem->setData(kRowDataRole, rowData);
  setVerticalHeaderItem(index, rowItem);
  for (int c = 0; c < columnCount(); ++c) setItem(index, c, NewCell(c));
  if (columnCount() > 0) {
    item(index, 0)->setText(ToQ(text));
    if (checkboxMode_ != kCheckNone) item(index, 0)->setData(Qt::CheckStateRole, Qt::Unchecked);
  }
  return index;
}

// Texts beyond the last column are dropped, and columns without a text stay empty. SetCellTextRaw
// is enough here because InsertRow has already ended the edit and reset the sort state.
int CReportListCtrl::InsertRowTexts(int index, const std::string& first, std::initializer_list<std::string> more) {
  const int row = InsertRow(index, first);
  if (row < 0) return row;
  int column = 1;
  for (const auto& text : more) {
    if (column >= columnCount()) break;
    SetCellTextRaw(row, column++, ToQ(text));
  }
  return row;
}

// An edit in another row is committed, but one in the row being deleted is thrown away. The next
// row is selected before the removal and its selection moves up with it: deleting row 2 selects
// row 3, which then becomes row 2.
bool CReportListCtrl::DeleteRow(int row, bool selectNext) {
  if (IsEditing()) EndEdit(editRow_ != row);
  if (!ValidRow(row)) return false;
  if (selectNext && ValidRow(row + 1)) SelectRow(row + 1, true);
  removeRow(row);
  return true;
}

int CReportListCtrl::DeleteRows(unsigned stateFlags) {
  EndEdit(false);
  setUpdatesEnabled(false);
  int deleted = 0;
  if (stateFlags & kRowAny) {
    deleted = rowCount();
    setRowCount(0);
  } else {
    // Runs from the bottom up, so a removal shifts only rows that were already tested. An open
    // edit has been discarded by then, not committed.
    for (int r = rowCount() - 1; r >= 0; --r) {
      if (RowMatchesStates(stateFlags, GetItemStates(r))) {
        removeRow(r);
        ++deleted;
      }
    }
  }
  setUpdatesEnabled(true);
  return deleted;
}

void CReportListCtrl::SetCellTextRaw(int row, int column, const QString& text) {
  if (QTableWidgetItem* cell = Cell(row, column)) cell->setText(text);
}

// Open edits are committed first and the sort state is reset, even if the cell turns out not to
// exist. The typed setters, such as SetCellInt and SetCellDate, come through here and share this
// behaviour.
bool CReportListCtrl::SetCellText(int row, int column, const std::string& text) {
  EndEdit(true);
  ResetSortState();
  QTableWidgetItem* cell = Cell(row, column);
  if (!cell) return false;
  cell->setText(ToQ(text));
  return true;
}

std::string CReportListCtrl::GetCellText(int row, int column) const {
  const QTableWidgetItem* cell = Cell(row, column);
  return cell ? cell->text().toStdString() : std::string();
}

bool CReportListCtrl::SetCellInt(int row, int column, int value) {
  return SetCellText(row, column, std::to_string(value));
}

bool CReportListCtrl::SetCellUInt(int row, int column, unsigned value) {
  return SetCellText(row, column, std::to_string(value));
}

bool CReportListCtrl::SetCellChar(int row, int column, char value) {
  return SetCellText(row, column, std::string(1, value));
}

bool CReportListCtrl::SetCellDouble(int row, int column, double value, int precision) {
  return SetCellText(row, column, FormatCellDouble(value, precision));
}

bool CReportListCtrl::SetCellDate(int row, int column, const QDateTime& date, unsigned flags) {
  if (!date.isValid()) return SetCellText(row, column, std::string());
  // If both flags are set, the date-only form wins. An invalid date was turned into an empty cell
  // above.
  const char* format = (flags & kDateValueOnly)   ? "yyyy/MM/dd"
                       : (flags & kTimeValueOnly) ? "hh:mm:ss"
                                                  : "yyyy/MM/dd hh:mm:ss";
  return SetCellText(row, column, date.toString(QString::fromLatin1(format)).toStdString());
}

// Empties the image list, so numbering by AddRowImage starts again at 0. Cells keep the icons they
// already hold until SetItemImage is called for them.
void CReportListCtrl::SetImageList(int imageWidth) {
  rowImages_.clear();
  rowImageSize_ = QSize(imageWidth, 16);
  setIconSize(rowImageSize_);
}

int CReportListCtrl::AddRowImage(const QIcon& icon) {
  rowImages_.push_back(icon);
  return static_cast<int>(rowImages_.size()) - 1;
}

bool CReportListCtrl::SetItemImage(int row, int column, int image) {
  QTableWidgetItem* cell = Cell(row, column);
  if (!cell) return false;
  cell->setData(kImageRole, image);
  cell->setIcon(image >= 0 && image < rowImages_.size() ? rowImages_[image] : QIcon());
  return true;
}

int CReportListCtrl::GetItemImage(int row, int column) const {
  const QTableWidgetItem* cell = Cell(row, column);
  return cell ? cell->data(kImageRole).toInt() : -1;
}

bool CReportListCtrl::SetRowData(int row, uint32_t value) {
  if (!ValidRow(row)) return false;
  verticalHeaderItem(row)->setData(kRowDataRole, value);
  return true;
}

uint32_t CReportListCtrl::GetRowData(int row) const {
  const QTableWidgetItem* rowItem = ValidRow(row) ? verticalHeaderItem(row) : nullptr;
  return rowItem ? rowItem->data(kRowDataRole).toUInt() : 0;
}

// takeItem hands the items over without deleting them, so the content owns them until PutRow gives
// them back. The row stays in place with null cells meanwhile; read keys or texts before taking
// it. Selection and focus are recorded because they belong to the position, not to the items.
CReportListCtrl::RowContent CReportListCtrl::TakeRow(int row) {
  RowContent content;
  content.selected = RowSelected(row);
  content.focused = RowFocused(row);
  for (int c = 0; c < columnCount(); ++c) content.items.push_back(takeItem(row, c));
  content.rowItem = takeVerticalHeaderItem(row);
  return content;
}

// The target row should be empty, since setItem deletes an item it replaces. Selection is set or
// cleared explicitly, so the old state of that position doesn't stick. The content is reset at the
// end because the table owns the items again, so each content can be put back only once.
void CReportListCtrl::PutRow(int row, RowContent& content) {
  for (int c = 0; c < static_cast<int>(content.items.size()); ++c)
    setItem(row, c, content.items[static_cast<size_t>(c)]);
  setVerticalHeaderItem(row, content.rowItem);
  SelectRow(row, content.selected);
  if (content.focused) FocusRow(row);
  content = RowContent();
}

int CReportListCtrl::MoveRow(int row, int newIndex) {
  EndEdit(true);
  if (!ValidRow(row)) return -1;
  // The row test comes before the clamp, whose upper bound would be -1 in an empty list. The clamp
  // is also what lets MoveRowToBottom pass INT_MAX.
  newIndex = std::clamp(newIndex, 0, rowCount() - 1);
  if (newIndex == row) return newIndex;
  ResetSortState();
  RowContent content = TakeRow(row);
  const bool wasCurrent = content.focused;
  // newIndex is the final position, counted after the removal. With 5 rows, moving row 1 to 3
  // leaves 4 rows, and the insert at 3 appends it, so it ends up as row 3. Focus is saved
  // separately because PutRow resets the content.
  removeRow(row);
  insertRow(newIndex);
  PutRow(newIndex, content);
  if (wasCurrent) FocusRow(newIndex);
  return newIndex;
}

int CReportListCtrl::MoveRowToBottom(int row) { return MoveRow(row, INT_MAX); }

bool CReportListCtrl::SwapRows(int a, int b) {
  EndEdit(true);
  if (!ValidRow(a) || !ValidRow(b)) return false;
  if (a == b) return true;
  ResetSortState();
  // Both rows are taken before either is put back; otherwise the first PutRow would delete the
  // items still standing in its target row.
  RowContent ca = TakeRow(a);
  RowContent cb = TakeRow(b);
  PutRow(a, cb);
  PutRow(b, ca);
  return true;
}

// ----- Colours -----

void CReportListCtrl::SetCellColor(int row, int column, ColorRef color, bool text) {
  QTableWidgetItem* cell = Cell(row, column);
  if (!cell) return;
  // kDefaultColor is replaced by the palette colour of this moment, and that real colour is
  // stored. The getters therefore return kDefaultColor only for a cell that doesn't exist, and a
  // later palette change isn't followed.
  const ColorRef value =
      color != kDefaultColor ? color : FromQColor(palette().color(text ? QPalette::Text : QPalette::Base));
  cell->setData(text ? kTextColorRole : kBkColorRole, value);
  if (text) {
    cell->setForeground(ToQColor(value));
  } else {
    cell->setBackground(ToQColor(value));
  }
}

// An invalid row or column stands for all of them: row -1 with column 2 colours the whole of
// column 2, and -1 for both colours the entire list. SetCellBkColor follows the same rule.
void CReportListCtrl::SetCellTextColor(int row, int column, ColorRef color, bool redraw) {
  const bool rowOk = ValidRow(row);
  const bool columnOk = ValidColumn(column);
  for (int r = rowOk ? row : 0; r < (rowOk ? row + 1 : rowCount()); ++r) {
    for (int c = columnOk ? column : 0; c < (columnOk ? column + 1 : columnCount()); ++c) {
      SetCellColor(r, c, color, true);
    }
  }
  if (redraw) RedrawAll();
}

void CReportListCtrl::SetCellBkColor(int row, int column, ColorRef color, bool redraw) {
  const bool rowOk = ValidRow(row);
  const bool columnOk = ValidColumn(column);
  for (int r = rowOk ? row : 0; r < (rowOk ? row + 1 : rowCount()); ++r) {
    for (int c = columnOk ? column : 0; c < (columnOk ? column + 1 : columnCount()); ++c) {
      SetCellColor(r, c, color, false);
    }
  }
  if (redraw) RedrawAll();
}

ColorRef CReportListCtrl::GetCellTextColor(int row, int column) const {
  const QTableWidgetItem* cell = Cell(row, column);
  return cell ? cell->data(kTextColorRole).toUInt() : kDefaultColor;
}

ColorRef CReportListCtrl::GetCellBkColor(int row, int column) const {
  const QTableWidgetItem* cell = Cell(row, column);
  return cell ? cell->data(kBkColorRole).toUInt() : kDefaultColor;
}

void CReportListCtrl::RedrawAll() {
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

// ----- Row states and check boxes -----

bool CReportListCtrl::RowSelected(int row) const {
  return ValidRow(row) && selectionModel()->isRowSelected(row, QModelIndex());
}

bool CReportListCtrl::RowFocused(int row) const {
  return ValidRow(row) && currentIndex().isValid() && currentIndex().row() == row;
}

// Only the cell in column 0 is named; the Rows flag widens the change to the full row. Without
// columns there is no index to select, so the call does nothing.
void CReportListCtrl::SelectRow(int row, bool selected) {
  if (!ValidRow(row) || columnCount() == 0) return;
  selectionModel()->select(
      model()->index(row, 0),
      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

// Keeps the current column and uses NoUpdate, so moving the focus leaves the selection as it is.
void CReportListCtrl::FocusRow(int row) {
  if (!ValidRow(row) || columnCount() == 0) return;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  selectionModel()->setCurrentIndex(model()->index(row, column), QItemSelectionModel::NoUpdate);
}

void CReportListCtrl::UnselectAll() { selectionModel()->clearSelection(); }

bool CReportListCtrl::GetRowCheck(int row) const {
  const QTableWidgetItem* cell = Cell(row, 0);
  return cell && cell->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

unsigned CReportListCtrl::GetItemStates(int row) const {
  if (!ValidRow(row)) return 0;
  return RowStates(RowSelected(row), GetRowCheck(row), RowFocused(row));
}

bool CReportListCtrl::ExamineItemStates(int row, unsigned flags) const {
  return ValidRow(row) && RowMatchesStates(flags, GetItemStates(row));
}

// Flags are applied in a fixed order, so with opposite flags the later one wins: selected plus
// unselected ends unselected. The result is false for a bad row or when a check can't be set
// because check boxes are off; the other changes are still made.
bool CReportListCtrl::SetItemStates(int row, unsigned flags) {
  if (!ValidRow(row)) return false;
  bool all = true;
  if (flags & kRowSelected) SelectRow(row, true);
  if (flags & kRowUnselected) SelectRow(row, false);
  if (flags & kRowChecked) all = SetRowCheck(row, true) && all;
  if (flags & kRowUnchecked) all = SetRowCheck(row, false) && all;
  if (flags & kRowFocused) FocusRow(row);
  if ((flags & kRowUnfocused) && RowFocused(row)) {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  return all;
}

// Each row is tested just before it is changed, so a change made to an earlier row can affect
// whether a later one matches. Only rows where SetItemStates fully succeeded are counted.
int CReportListCtrl::SetAllItemStates(unsigned matchFlags, unsigned setFlags) {
  int changed = 0;
  for (int r = 0; r < rowCount(); ++r) {
    if (!RowMatchesStates(matchFlags, GetItemStates(r))) continue;
    if (SetItemStates(r, setFlags)) ++changed;
  }
  return changed;
}

int CReportListCtrl::GetRowCount(unsigned flags) const {
  if (flags & kRowAny) return rowCount();
  int count = 0;
  for (int r = 0; r < rowCount(); ++r) count += RowMatchesStates(flags, GetItemStates(r)) ? 1 : 0;
  return count;
}

// The search starts after afterRow, and a negative value starts at row 0. Passing the last result
// back in therefore walks through the matches until -1.
int CReportListCtrl::FindNextRow(unsigned flags, int afterRow) const {
  for (int r = std::max(afterRow + 1, 0); r < rowCount(); ++r) {
    if (RowMatchesStates(flags, GetItemStates(r))) return r;
  }
  return -1;
}

int CReportListCtrl::FindPrevRow(unsigned flags, int beforeRow) const {
  // A negative or too large beforeRow starts at the last row. With 5 rows, -1 and 5 both start at
  // row 4, while 0 leaves nothing to search and gives -1.
  const int start = (beforeRow < 0 || beforeRow > rowCount()) ? rowCount() - 1 : beforeRow - 1;
  for (int r = start; r >= 0; --r) {
    if (RowMatchesStates(flags, GetItemStates(r))) return r;
  }
  return -1;
}

void CReportListCtrl::InvertStates(int which) {
  for (int r = 0; r < rowCount(); ++r) {
    if (which == 0) {
      SelectRow(r, !RowSelected(r));
    } else if (Cell(r, 0) && checkboxMode_ != kCheckNone) {
      item(r, 0)->setData(Qt::CheckStateRole, GetRowCheck(r) ? Qt::Unchecked : Qt::Checked);
    }
  }
}

void CReportListCtrl::SetCheckboxMode(int mode) {
  checkboxMode_ = mode;
  EndEdit(true);
  // The range test relies on the box modes having consecutive values from kCheckNormal to
  // kCheckDisabled. Switching between box modes keeps existing checks, as only cells without a
  // state get Unchecked; any other mode removes the boxes.
  const bool boxes = mode >= kCheckNormal && mode <= kCheckDisabled;
  for (int r = 0; r < rowCount(); ++r) {
    QTableWidgetItem* cell = Cell(r, 0);
    if (!cell) continue;
    if (!boxes) {
      cell->setData(Qt::CheckStateRole, QVariant());
    } else if (!cell->data(Qt::CheckStateRole).isValid()) {
      cell->setData(Qt::CheckStateRole, Qt::Unchecked);
    }
  }
  if (boxes) ApplySingleCheck(-1);
}

// Acts only in single mode. A negative fromRow means the first checked row is kept: with rows 1, 3
// and 4 checked, row 1 stays and 3 and 4 are cleared.
void CReportListCtrl::ApplySingleCheck(int fromRow) {
  if (checkboxMode_ != kCheckSingle) return;
  if (fromRow < 0) {
    for (int r = 0; r < rowCount(); ++r) {
      if (GetRowCheck(r)) {
        fromRow = r;
        break;
      }
    }
    if (fromRow < 0) return;
  }
  for (int r = fromRow + 1; r < rowCount(); ++r) {
    if (GetRowCheck(r)) item(r, 0)->setData(Qt::CheckStateRole, Qt::Unchecked);
  }
}

// Fails only without a cell or with check boxes off, so code can still set a check in
// kCheckDisabled mode, where clicks are undone. No CheckboxChanged signal is sent from here.
bool CReportListCtrl::SetRowCheck(int row, bool checked) {
  QTableWidgetItem* cell = Cell(row, 0);
  if (!cell || checkboxMode_ == kCheckNone) return false;
  cell->setData(Qt::CheckStateRole, checked ? Qt::Checked : Qt::Unchecked);
  if (checked) ApplySingleCheck(row);
  return true;
}

// Asks the style where the indicator goes, using an option filled in like the one for drawing, so
// hit testing matches the box on screen. An empty rectangle means there is no box. BeginEdit uses
// it to keep the editor off the box.
QRect CReportListCtrl::CheckboxRect(int row) const {
  if (!Cell(row, 0) || checkboxMode_ == kCheckNone) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = model()->index(row, 0);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.checkState = GetRowCheck(row) ? Qt::Checked : Qt::Unchecked;
  option.index = index;
  QStyle* s = style();
  return s->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

// Called after the click has already flipped the box. Disabled mode puts the old state back;
// single mode clears all checks and sets this one again. True means the click is used up, so
// HandleButton doesn't open the editor. The signal comes last, when checks, selection and focus
// are final.
bool CReportListCtrl::ApplyCheckboxRule(int row, bool oldState, bool newState, int message) {
  if (!ValidRow(row) || checkboxMode_ == kCheckNone || oldState == newState) return false;
  if (checkboxMode_ == kCheckDisabled) {
    item(row, 0)->setData(Qt::CheckStateRole, oldState ? Qt::Checked : Qt::Unchecked);
    return true;
  }
  if (checkboxMode_ == kCheckSingle && newState) {
    for (int r = 0; r < rowCount(); ++r) {
      if (GetRowCheck(r)) item(r, 0)->setData(Qt::CheckStateRole, Qt::Unchecked);
    }
    item(row, 0)->setData(Qt::CheckStateRole, Qt::Checked);
  }
  UnselectAll();
  SelectRow(row, true);
  FocusRow(row);
  Q_EMIT CheckboxChanged(row, message);
  return true;
}

// ----- Sorting -----

void CReportListCtrl::SetSeparatorText(const char* text) {
  if (text) {
    separator_ = std::string(text);
  } else {
    separator_.reset();
  }
}

// Column -1 means no known order. Changes that can break the order call this, after which
// SortRange refuses to run.
void CReportListCtrl::ResetSortState() {
  sortColumn_ = -1;
  sortAscending_ = true;
}

void CReportListCtrl::OnColumnClick(int column) {
  SortColumn(column, NextSortAscending(column, sortColumn_, sortAscending_));
}

void CReportListCtrl::SortColumn(int column, bool ascending) {
  // Committing an edit can reset the sort state, so it must come before the new column and
  // direction are stored.
  EndEdit(true);
  if (!ValidColumn(column) || !IsSortable()) return;
  sortColumn_ = column;
  sortAscending_ = ascending;

  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(rowCount()));
  for (int r = 0; r < rowCount(); ++r) keys.push_back(GetCellText(r, column));
  // Each entry is the old number of the row that goes to that place: order 2, 0, 1 puts old row 2
  // first, then rows 0 and 1. The keys are read first because TakeRow leaves the cells empty, and
  // all rows are taken before any is put back.
  const std::vector<int> order = SortOrderWithSeparators(keys, separator_, ascending);

  std::vector<RowContent> rows;
  rows.reserve(keys.size());
  for (int r = 0; r < rowCount(); ++r) rows.push_back(TakeRow(r));
  UnselectAll();
  for (int r = 0; r < rowCount(); ++r) PutRow(r, rows[static_cast<size_t>(order[static_cast<size_t>(r)])]);
  RedrawAll();
  Q_EMIT Sorted(column, ascending);
}

void CReportListCtrl::SortRange(int first, int last) {
  EndEdit(true);
  // Sorts only rows first to last, both included, by the column and direction of the last sort. If
  // committing the edit just changed a text, the sort state is gone and nothing is moved.
  if (first >= last || !ValidRow(first) || !ValidRow(last) || !ValidColumn(sortColumn_)) return;
  const int count = last - first + 1;
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int r = first; r <= last; ++r) keys.push_back(GetCellText(r, sortColumn_));
  std::vector<int> order(static_cast<size_t>(count));
  // Keys and order count from 0 within the range, so entry i belongs to row first + i. For rows 2
  // to 5 the count is 4, and entry 3 is row 5.
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  QuickSortIndices(order, keys, 0, count - 1, sortAscending_);

  std::vector<RowContent> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int r = first; r <= last; ++r) rows.push_back(TakeRow(r));
  for (int i = 0; i < count; ++i) PutRow(first + i, rows[static_cast<size_t>(order[static_cast<size_t>(i)])]);
  RedrawAll();
}

// ----- In-place editing -----

void CReportListCtrl::SetEditable(bool editable) {
  // The edit must end while editable_ is still true: IsEditing tests that flag, so EndEdit would
  // otherwise return early and leave the editor on screen.
  if (!editable) EndEdit(true);
  editable_ = editable;
}

bool CReportListCtrl::IsEditing() const { return editable_ && ValidRow(editRow_) && ValidColumn(editColumn_); }

// Asking for the cell already being edited succeeds and keeps the typed text. For another cell,
// the open edit is committed before editRow_ and editColumn_ are overwritten, since EndEdit needs
// them to know where the text goes.
bool CReportListCtrl::BeginEdit(int row, int column) {
  if (!editable_ || !ValidRow(row) || !ValidColumn(column)) return false;
  if (IsEditing() && editRow_ == row && editColumn_ == column) return true;
  EndEdit(true);
  editRow_ = row;
  editColumn_ = column;
  UnselectAll();
  SelectRow(row, true);
  FocusRow(row);

  const int align = GetColumnAlignment(column);
  if (align != editorAlign_) editorAlign_ = align;
  editor_->setAlignment(AlignmentOf(editorAlign_));
  editor_->setFont(font());

  const QModelIndex index = model()->index(row, column);
  QRect cell = visualRect(index);
  // In column 0 the editor starts 2 pixels right of the check box, which stays visible. In other
  // columns a cell with an image shifts the editor 16 pixels right without changing its width.
  if (column == 0 && checkboxMode_ != kCheckNone) {
    cell.setLeft(std::max(cell.left(), CheckboxRect(row).right() + 2));
  }
  if (column != 0 && !rowImages_.isEmpty() && GetItemImage(row, column) >= 0) cell.translate(16, 0);
  editor_->setGeometry(cell);
  editor_->setText(item(row, column)->text());
  editor_->show();
  editor_->selectAll();
  editor_->setFocus();
  return true;
}

// Returns true only if a text was really changed; committing the same text keeps the sort state
// and sends no signal.
bool CReportListCtrl::EndEdit(bool commit) {
  if (!IsEditing()) return false;
  const QString text = editor_->text();
  const int row = editRow_;
  const int column = editColumn_;
  bool changed = false;
  if (commit && text != item(row, column)->text()) {
    item(row, column)->setText(text);
    ResetSortState();
    changed = true;
  }
  // Focus is read before hide(), which would take it away. The edit position is cleared before the
  // signal goes out, so a handler that calls back into the list finds no edit open.
  const bool hadFocus = editor_->hasFocus();
  editor_->hide();
  editRow_ = -1;
  editColumn_ = -1;
  if (hadFocus) setFocus();
  if (changed) Q_EMIT CellEdited(row, column);
  return changed;
}

bool CReportListCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_ || event->type() != QEvent::KeyPress || !IsEditing()) {
    return QTableWidget::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  // Copied because EndEdit sets both members to -1 before BeginEdit needs them.
  const int row = editRow_;
  const int column = editColumn_;
  switch (key->key()) {
    // Tab stays in the row and wraps: with 3 columns, column 2 leads to column 0. Returning true
    // keeps Qt from moving the focus to another widget.
    case Qt::Key_Tab:
      EndEdit(true);
      BeginEdit(row, column + 1 < columnCount() ? column + 1 : 0);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: EndEdit(true); return true;
    case Qt::Key_Escape: EndEdit(false); return true;
    case Qt::Key_Up:
      // In the first row the key goes on to the editor and the edit stays open; the last row does
      // the same for Down. Elsewhere the list scrolls before BeginEdit, because the editor is
      // placed by where the cell is on screen at that moment.
      if (row == 0) return false;
      EndEdit(true);
      scrollToItem(item(row - 1, column));
      BeginEdit(row - 1, column);
      return true;
    case Qt::Key_Down:
      if (row + 1 >= rowCount()) return false;
      EndEdit(true);
      scrollToItem(item(row + 1, column));
      BeginEdit(row + 1, column);
      return true;
    default: return QTableWidget::eventFilter(watched, event);
  }
}

void CReportListCtrl::keyPressEvent(QKeyEvent* event) {
  if (!IsEditing() && event->key() == Qt::Key_Space) {
    event->accept();  // the space bar does not toggle a check box
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void CReportListCtrl::mousePressEvent(QMouseEvent* event) { HandleButton(event, false); }

void CReportListCtrl::mouseDoubleClickEvent(QMouseEvent* event) { HandleButton(event, true); }

void CReportListCtrl::HandleButton(QMouseEvent* event, bool doubleClick) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  const int row = index.isValid() ? index.row() : -1;
  const int column = index.isValid() ? index.column() : -1;
  // The old check, the editing flag and the selection are read before the steps that change them.
  // Qt's own handling selects the clicked row, so asking afterwards would make a first click look
  // like a click on an already selected row.
  const bool oldCheck = GetRowCheck(row);
  const bool wasEditing = IsEditing();
  EndEdit(true);

  const bool left = event->button() == Qt::LeftButton;
  const bool wasSelectedAndFocused = left && RowSelected(row) && RowFocused(row);

  int message = 0;
  switch (event->button()) {
    case Qt::LeftButton: message = doubleClick ? kLeftButtonDoubleClick : kLeftButtonDown; break;
    case Qt::RightButton: message = doubleClick ? kRightButtonDoubleClick : kRightButtonDown; break;
    case Qt::MiddleButton: message = doubleClick ? kMiddleButtonDoubleClick : kMiddleButtonDown; break;
    default: break;
  }

  // The list's own handling: selection and focus, and a click on a check box flips it.
  const bool onCheckbox = left && column == 0 && CheckboxRect(row).contains(pos);
  if (doubleClick) {
    QTableWidget::mouseDoubleClickEvent(event);
  } else {
    QTableWidget::mousePressEvent(event);
  }
  // Set from the state before the click rather than by toggling the present one, so the result is
  // one flip whatever the base handling did.
  if (onCheckbox) item(row, 0)->setData(Qt::CheckStateRole, oldCheck ? Qt::Unchecked : Qt::Checked);

  const bool handled = ApplyCheckboxRule(row, oldCheck, GetRowCheck(row), message);
  // The editor opens on a left click in a row that was already selected and focused, so a first
  // click only selects. A click that closed another edit or was used by the check box doesn't open
  // one.
  if (left && editable_ && !handled && !wasEditing && wasSelectedAndFocused && column >= 0) { BeginEdit(row, column); }
}

// ----- Cell tooltip -----

void CReportListCtrl::EnableCellTooltip(bool on) {
  cellTooltip_ = on;
  // Without tracking, Qt sends mouse moves only while a button is held, and the tips would not
  // appear on plain hovering.
  if (on) viewport()->setMouseTracking(true);
}

QString CReportListCtrl::CellTooltipText(int row, int column) const {
  const CellTip tip = CellTooltip(ValidRow(row) ? row : -1, column);
  if (tip.empty) return {};
  if (tip.number) return QString::number(*tip.number);
  return QString::fromStdString(GetCellText(row, column));
}

void CReportListCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (cellTooltip_) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const int column = index.isValid() ? index.column() : -1;
    // The tip is updated only when the pointer enters another cell. Leaving the cells gives -1 for
    // both, which is stored too, so coming back to the same cell shows its tip again.
    if (row != tipRow_ || column != tipColumn_) {
      tipRow_ = row;
      tipColumn_ = column;
      const QString text = CellTooltipText(row, column);
      if (text.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(event->globalPosition().toPoint(), text, viewport());
      }
    }
  }
  QTableWidget::mouseMoveEvent(event);
}

}  // namespace ctl
