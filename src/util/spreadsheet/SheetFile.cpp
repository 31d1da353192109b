// The in-memory table: rows, cells, columns, headers and transactions. The two
// stores are in SheetFileText.cpp and SheetFileWorkbook.cpp.
#include "util/spreadsheet/SheetFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "util/spreadsheet/OdbcConnection.h"
#include "util/spreadsheet/SheetRowText.h"

namespace util {

namespace {

// Joins the cells of a workbook row in memory. Only the whole four-character run separates, so a
// cell may hold any of these characters singly.
constexpr const char* kWorkbookSeparator = ",;.?";
constexpr const char* kBackupSheet = "CSpreadSheetBackup";
// Column numbers and counts are kept as int16_t; this limit keeps the casts to it from changing a
// value.
constexpr size_t kMaxColumns = std::numeric_limits<int16_t>::max();
// A worksheet holds 65,536 rows (the header row among them) and cells of up to 255
// characters (its columns are char(255)); the text file is held to 1,048,576 rows,
// since a row far down is reached through blank rows built in memory.
constexpr int kMaxWorkbookRows = 65536;
constexpr int kMaxTextRows = 1048576;
constexpr size_t kMaxWorkbookCell = 255;

// A separator that is empty, holds a double quote (the cells' own quotes) or a line
// break (the end of a row) would split stored rows into other cells or rows.
bool SeparatorRoundTrips(const std::string& separator) {
  return !separator.empty() && separator.find_first_of("\"\r\n") == std::string::npos;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Loads the table and, if asked, writes a backup of it before any change can be made. An ending of
// .xls in any letter case selects the workbook store; any other path is a text file and the second
// argument its separator. After a bad separator the object exists, but Load, Commit and RollBack
// fail on it.
CSheetFile::CSheetFile(std::string path, std::string sheetOrSeparator, bool backup)
    : backup_(backup), path_(std::move(path)) {
  excel_ = path_.size() >= 4 && Lower(path_.substr(path_.size() - 4)) == ".xls";
  if (excel_) {
    sheetName_ = std::move(sheetOrSeparator);
    separator_ = kWorkbookSeparator;
    db_ = std::make_unique<OdbcConnection>();
    FindExcelDriver();
  } else {
    separator_ = std::move(sheetOrSeparator);
    if (!SeparatorRoundTrips(separator_)) {
      badSeparator_ = true;
      Fail(kBadSeparator);
      backup_ = false;
      return;
    }
  }
  if (!Load() || !backup_ || !headerExists_) return;
  if (excel_) {
    // A workbook that already holds the backup sheet fails the creation and keeps
    // the backup it has.
    std::string sheet = sheetName_;
    // The name is swapped for this one Commit and put back afterwards; otherwise a later DropSheet
    // would act on the backup sheet.
    sheetName_ = kBackupSheet;
    headerExists_ = false;
    bool made = Commit();
    headerExists_ = true;
    sheetName_ = sheet;
    currentRow_ = 1;
    // From here on the flag tells whether a backup was really made, not whether one was asked for.
    backup_ = made;
  } else {
    std::string original = path_;
    // The backup of data.csv goes to data.csv.bak. The path is restored whether or not the write
    // succeeds, since later conversions derive their target from it.
    path_ += ".bak";
    backup_ = Commit();
    path_ = original;
  }
}

CSheetFile::~CSheetFile() = default;

// Returns false so that callers can fail and return in one statement. Nothing here clears the text
// on success, and the end of a sequential read or a cell beyond a short row returns false without
// setting it, so an older message can still be there.
bool CSheetFile::Fail(std::string text) {
  lastError_ = std::move(text);
  return false;
}

// A cell text that would read back as other cells (or, in a text file, as other
// rows), or that a worksheet column cannot hold, is refused rather than stored
// broken. Nothing is stored with a separator that cannot round-trip.
bool CSheetFile::RefusedValue(const std::string& value) {
  if (badSeparator_) {
    Fail(kBadSeparator);
    return true;
  }
  if (excel_ && value.size() > kMaxWorkbookCell) {
    Fail("Cell text cannot be longer than 255 characters\n");
    return true;
  }
  // The separator counts only as a whole: a workbook cell "a,b" passes, one holding ",;.?" does
  // not. Line breaks are refused for text files alone, where they would end the row.
  bool holdsSeparator = !separator_.empty() && value.find(separator_) != std::string::npos;
  bool holdsLineBreak = !excel_ && value.find_first_of("\r\n") != std::string::npos;
  if (!holdsSeparator && !holdsLineBreak) return false;
  Fail("Cell text cannot hold the separator or a line break\n");
  return true;
}

// Zero passes because it has a meaning of its own: append when writing, the current row when
// reading.
bool CSheetFile::RefusedRow(int row) {
  if (row >= 0) return false;
  Fail("Row cannot be negative\n");
  return true;
}

// A change that would make the table longer than its store holds: `row` as PutRow
// takes it (0 appends; an existing row is replaced or pushed down by an insert).
bool CSheetFile::RefusedGrowth(int row, bool replace) {
  const int64_t count = RowCount();
  // With 4 rows, row 0 gives 5, replacing row 2 leaves 4, inserting at row 2 gives 5, and row 10
  // gives 10 because rows 5 to 9 are filled with blanks.
  const int64_t after = row == 0 ? count + 1 : row <= count ? count + (replace ? 0 : 1) : row;
  const int limit = excel_ ? kMaxWorkbookRows : kMaxTextRows;
  if (after <= limit) return false;
  Fail("Row cannot be greater than " + std::to_string(limit) + "\n");
  return true;
}

bool CSheetFile::RefusedColumn(int column) {
  if (column > 0) return false;
  Fail(column == 0 ? "Column cannot be zero\n" : "Column cannot be negative\n");
  return true;
}

// The cells of an existing row, without moving the current row.
std::vector<std::string> CSheetFile::RowCells(int row) const {
  // Rows count from 1, the vector from 0; at() throws for a row outside the table.
  return SplitRowText(rows_.at(static_cast<size_t>(row - 1)), separator_);
}

std::string CSheetFile::BlankRow() const {
  return BuildRowText(std::vector<std::string>(static_cast<size_t>(columnCount_), BlankCell()), separator_);
}

// Blank rows up to the one before `row`; the current row ends on `row`, which the
// caller appends next.
void CSheetFile::AppendBlankRowsUpTo(int row) {
  // Built once at the present column count, so callers must widen columnCount_ first. With 3 rows
  // and a target of 7, rows 4, 5 and 6 are added.
  std::string blank = BlankRow();
  while (RowCount() < row - 1) rows_.push_back(blank);
  currentRow_ = row;
}

// Writes the change unless a transaction holds it in memory.
bool CSheetFile::Store() { return transaction_ ? true : Commit(); }

// Compares each cell with those after it. The match is exact, so "Id" and "ID" differ, while two
// empty cells are duplicates.
bool CSheetFile::HasDuplicate(const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (std::find(cells.begin() + static_cast<std::ptrdiff_t>(i) + 1, cells.end(), cells[i]) != cells.end()) {
      Fail("Duplicate header row field:" + cells[i] + "\n");
      return true;
    }
  }
  return false;
}

bool CSheetFile::SetHeaders(const std::vector<std::string>& names, bool replace) {
  if (!headerExists_) {
    // Set ahead of PutRow, whose workbook check refuses a header narrower than the current count.
    // The cap only protects the cast: PutRow itself refuses a longer list.
    columnCount_ = static_cast<int16_t>(std::min(names.size(), kMaxColumns));
    return PutRow(names, 1, true);
  }
  if (replace) return PutRow(names, 1, true);
  std::vector<std::string> cells;
  if (!GetRow(cells, 1)) return false;
  if (excel_) {
    // Compares the new names with the existing ones only; a name repeated within the new list is
    // caught by PutRow.
    for (const std::string& name : names) {
      if (std::find(cells.begin(), cells.end(), name) != cells.end())
        return Fail("Duplicate header row field:" + name + "\n");
    }
  }
  cells.insert(cells.end(), names.begin(), names.end());
  if (!PutRow(cells, 1, true)) return Fail("Problems with adding headers\n");
  columnCount_ = static_cast<int16_t>(cells.size());
  return true;
}

// In a text file the whole table is the sheet. Inside a transaction just the memory is emptied,
// and RollBack reads the stored file again.
bool CSheetFile::DropSheet() {
  if (excel_) return DropWorkbookSheet(sheetName_) ? true : Fail("Error deleting sheet\n");
  rows_.clear();
  fieldNames_.clear();
  columnCount_ = 0;
  bool stored = Store();
  headerExists_ = false;
  return stored;
}

// A text file has no named sheets, so the name is ignored there and the entire table goes.
bool CSheetFile::DropSheet(const std::string& sheet) { return excel_ ? DropWorkbookSheet(sheet) : DropSheet(); }

// Writes one row: 0 appends, an existing number replaces that row or inserts before it, and a
// number past the end fills the gap with blank rows. The checks come before rows_ is touched, so a
// refused row leaves the stored rows as they were. Row 1 is the header and also sets the field
// names.
bool CSheetFile::PutRow(const std::vector<std::string>& cells, int row, bool replace) {
  if (RefusedRow(row) || RefusedGrowth(row, replace)) return false;
  if (cells.size() > kMaxColumns) return Fail("Number of columns cannot be greater than 32767\n");
  for (const std::string& cell : cells) {
    if (RefusedValue(cell)) return false;
  }
  const auto count = static_cast<int16_t>(cells.size());
  if (row == 1) {
    if (excel_) {
      if (HasDuplicate(cells)) return false;
      // Data rows may be as wide as the header, so a narrower one would leave existing rows with
      // more cells than fields.
      if (count < columnCount_)
        return Fail(
            "Number of columns in new header row cannot be less than the number of columns in previous "
            "header row");
      columnCount_ = count;
    }
    fieldNames_ = cells;
  } else if (excel_ && columnCount_ == 0) {
    return Fail("No header row. Add header row first\n");
  }
  if (excel_ && cells.size() > fieldNames_.size())
    return Fail("Number of columns to be added cannot be greater than the number of fields\n");
  // A text table is as wide as its widest row so far. Updating this before the row is placed gives
  // any blank filler rows the new width too.
  if (!excel_) columnCount_ = std::max(columnCount_, count);

  std::string text = BuildRowText(cells, separator_);
  // Row 0 fails both this test and the next, since it is not greater than the row count, and so
  // reaches the plain append.
  if (row != 0 && row <= RowCount()) {
    auto at = rows_.begin() + (row - 1);
    if (replace) *at = text;
    else rows_.insert(at, text);
  } else if (row > RowCount()) {
    AppendBlankRowsUpTo(row);
    rows_.push_back(text);
  } else {
    rows_.push_back(text);
  }
  return Store();
}

bool CSheetFile::PutCell(const std::string& value, const std::string& column, int row, bool letters) {
  int16_t number = ColumnNumber(column, letters);
  // ColumnNumber returns 0 for an unknown column, with the error already set; real columns start
  // at 1.
  return number != 0 && PutCell(value, number, row);
}

bool CSheetFile::PutCell(const std::string& value, int16_t column, int row) {
  if (RefusedColumn(column) || RefusedRow(row) || RefusedValue(value) || RefusedGrowth(row, true)) return false;
  if (excel_) {
    // One column past the last field is let through so that a cell in row 1 can add a field: with
    // 3 fields, column 4 makes a fourth. In an existing data row, PutRow then refuses the extra
    // cell.
    if (static_cast<size_t>(column) > fieldNames_.size() + 1)
      return Fail("Cell column to be added cannot be greater than the number of fields\n");
  } else {
    columnCount_ = std::max(columnCount_, column);
  }
  if (row != 0 && row <= RowCount()) {
    std::vector<std::string> cells;
    if (!GetRow(cells, row)) return false;
    // Rows keep their own length, so one can be shorter than the table. Writing column 5 of a
    // two-cell row leaves columns 3 and 4 empty.
    if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column));
    cells[static_cast<size_t>(column - 1)] = value;
    if (row == 1) {
      // PutRow makes this check too, but only after fieldNames_ has been replaced below; testing
      // first keeps the old names on a refusal.
      if (excel_ && HasDuplicate(cells)) return false;
      fieldNames_ = cells;
    }
    return PutRow(cells, row, true);
  }
  std::vector<std::string> cells(static_cast<size_t>(columnCount_), BlankCell());
  if (column <= columnCount_) cells[static_cast<size_t>(column - 1)] = value;
  std::string text = BuildRowText(cells, separator_);
  if (row > RowCount()) AppendBlankRowsUpTo(row);
  rows_.push_back(text);
  return Store();
}

bool CSheetFile::UpdateMatchingRows(const std::vector<std::string>& values,
                                    const std::vector<std::string>& conditions) {
  if (!excel_) return Fail("Function not available for text delimited file\n");
  if (values.empty() || conditions.empty() || values.size() > fieldNames_.size() ||
      conditions.size() > fieldNames_.size())
    return Fail("Values and conditions must be given for 1 to the number of fields\n");
  for (const std::string& value : values) {
    if (RefusedValue(value)) return false;
  }
  return UpdateWorkbook(values, conditions);
}

// currentRow_ is the row a sequential read takes next. Reading a given row moves it as well: after
// row 5, a call with row 0 returns row 6. A row past the end fails without moving it.
bool CSheetFile::GetRow(std::vector<std::string>& cells, int row) {
  if (RefusedRow(row)) return false;
  if (row > RowCount()) return Fail("Desired row is greater than total number of rows in spreadsheet\n");
  if (row != 0) currentRow_ = row;
  else if (currentRow_ > RowCount()) return false;  // end of a sequential read
  cells = RowCells(currentRow_);
  ++currentRow_;
  return true;
}

bool CSheetFile::GetColumn(std::vector<std::string>& cells, const std::string& column, bool letters) {
  int16_t number = ColumnNumber(column, letters);
  return number != 0 && GetColumn(cells, number);
}

// Gives one entry per row, the header's first, with an empty text where a row is too short. The
// position is saved and restored because GetRow moves it, so a sequential read can go on
// undisturbed.
bool CSheetFile::GetColumn(std::vector<std::string>& cells, int16_t column) {
  if (RefusedColumn(column)) return false;
  int saved = currentRow_;
  cells.clear();
  for (int row = 1; row <= RowCount(); ++row) {
    std::vector<std::string> rowCells;
    if (!GetRow(rowCells, row)) {
      currentRow_ = saved;
      return Fail("Error reading row\n");
    }
    cells.push_back(rowCells.size() < static_cast<size_t>(column) ? std::string()
                                                                  : rowCells[static_cast<size_t>(column - 1)]);
  }
  currentRow_ = saved;
  return true;
}

bool CSheetFile::GetCell(std::string& value, const std::string& column, int row, bool letters) {
  int16_t number = ColumnNumber(column, letters);
  return number != 0 && GetCell(value, number, row);
}

// Row 0 reads from the current row without advancing, so several columns of one row can be fetched
// in turn before GetRow moves on. A row too short for the column clears the value and returns
// false.
bool CSheetFile::GetCell(std::string& value, int16_t column, int row) {
  if (RefusedColumn(column) || RefusedRow(row)) return false;
  int saved = currentRow_;
  std::vector<std::string> cells;
  bool read = GetRow(cells, row);
  currentRow_ = saved;
  if (!read) return Fail("Error reading row\n");
  if (cells.size() < static_cast<size_t>(column)) {
    value.clear();
    return false;
  }
  value = cells[static_cast<size_t>(column - 1)];
  return true;
}

bool CSheetFile::Commit() {
  if (badSeparator_) return Fail(kBadSeparator);
  return excel_ ? CommitWorkbook() : CommitText();
}

bool CSheetFile::RollBack() {
  // The transaction stays open when the reload fails, so later changes are still held back from
  // the store.
  if (!Load()) return Fail("Error in returning to previous state\n");
  transaction_ = false;
  return true;
}

bool CSheetFile::Load() {
  if (badSeparator_) return Fail(kBadSeparator);
  return excel_ ? LoadWorkbook() : LoadText();
}

bool CSheetFile::ConvertFormat(const std::string& sheetOrSeparator) {
  std::string target = path_.substr(0, path_.size() >= 4 ? path_.size() - 4 : 0) + (excel_ ? ".csv" : ".xls");
  CSheetFile other(target, sheetOrSeparator, false);
  if (other.badSeparator_) return Fail(other.LastError());
  // A column count other than zero after loading means the target has content, which is never
  // overwritten.
  if (other.columnCount_ != 0) return Fail("The converted file already exists with content: " + target + "\n");
  // A failure of the target's keeps the target's reason.
  const auto targetFailed = [&] { return Fail(other.LastError()); };
  std::vector<std::string> cells;
  if (excel_) {
    // In a transaction Store writes nothing, so the text file is written once by the Commit below
    // instead of once per row.
    other.BeginTransaction();
    for (int row = 1; row <= RowCount(); ++row) {
      if (!GetRow(cells, row)) return false;
      if (!other.PutRow(cells, row, false)) return targetFailed();
    }
    return other.Commit() || targetFailed();
  }
  std::vector<std::string> headers = fieldNames_;
  int offset = 0;  // where the rows land in the workbook
  int first = 2;
  // A workbook refuses repeated field names, a text file does not. Finding one here also sets
  // lastError_, although the conversion goes on.
  if (HasDuplicate(headers)) {
    // The header row goes in as data under numbered headers.
    headers.clear();
    // A header a,a,b in a three-column table becomes 1,2,3; the old header lands in row 2 and
    // source row 2 in row 3.
    for (int i = 1; i <= columnCount_; ++i) headers.push_back(std::to_string(i));
    offset = 1;
    first = 1;
  }
  if (!other.SetHeaders(headers, false)) return targetFailed();
  for (int row = first; row <= RowCount(); ++row) {
    if (!GetRow(cells, row)) return false;
    if (!other.PutRow(cells, row + offset, false)) return targetFailed();
  }
  return true;
}

// With letters set, a key of one or two letters is a column position and is never looked up as a
// name: B is 2, AB is 26 + 2 = 28, ZZ is 702. Other keys are searched among the field names, where
// the first match wins.
int16_t CSheetFile::ColumnNumber(const std::string& column, bool letters) {
  std::string key = column;
  if (letters) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (key.size() == 1 && letter(key[0])) return static_cast<int16_t>(key[0] - 'A' + 1);
    if (key.size() == 2 && letter(key[0]) && letter(key[1]))
      return static_cast<int16_t>(26 * (key[0] - 'A' + 1) + (key[1] - 'A' + 1));
  }
  auto found = std::find(fieldNames_.begin(), fieldNames_.end(), key);
  // The bound keeps the position within int16_t; a name found beyond it counts as unknown.
  if (found != fieldNames_.end() && found - fieldNames_.begin() < static_cast<std::ptrdiff_t>(kMaxColumns))
    return static_cast<int16_t>(found - fieldNames_.begin() + 1);
  Fail("Invalid field name or column alphabet\n");
  return 0;
}

}  // namespace util
