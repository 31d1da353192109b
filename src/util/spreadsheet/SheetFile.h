// One table of text cells (one worksheet) kept in memory and stored either as a
// workbook sheet reached through ODBC (a path ending in ".xls", any case) or as a
// delimited text file (any other path).
//
// Rows and columns count from 1; row 1 is the header row, whose cells are the field
// names. Row number 0 means the current row for reads and a new last row for writes.
// Outside a transaction every change writes the whole table back to the store; a
// change whose write fails returns false and stays in memory, so that a later
// Commit can still write it. Failures return false and leave a text in LastError().
//
// Text file: one row per line ended by "\r\n", each cell between double quotes, the
// cells joined by the caller's separator; a cell text holding the separator, a
// carriage return or a line feed is refused, since it would read back as other
// cells or rows. A separator that is empty or holds a double quote or a line break
// is refused at construction: every read and write then fails with that reason.
// A text file is held to 1,048,576 rows. The file is replaced whole (temporary file, then rename); at
// construction a copy of what was loaded goes to "<path>.bak" when asked for.
//
// Workbook: the first ODBC driver whose name holds "Excel" is used; the SQL dialect
// follows the product the connected driver reports (see SheetSql.h). At
// construction a copy of what was loaded goes to the sheet "CSpreadSheetBackup" when
// asked for and that sheet does not exist yet. Without a driver every access to the
// store fails with the driver manager's text. A sheet holds 65,536 rows and cells
// of up to 255 characters; a change beyond either is refused. A driver that can
// hold statements in one transaction gets the whole write as one, rolled back on
// failure, so the stored sheet is the old one or the new one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/spreadsheet/SheetSql.h"

namespace util {

class OdbcConnection;

class CSheetFile {
 public:
  // `sheetOrSeparator`: the sheet name for a workbook, the separator for a text file.
  CSheetFile(std::string path, std::string sheetOrSeparator, bool backup);
  ~CSheetFile();
  CSheetFile(const CSheetFile&) = delete;
  CSheetFile& operator=(const CSheetFile&) = delete;

  // Sets the header row while there is none, replaces it (`replace`) or adds the
  // names after the present ones.
  bool SetHeaders(const std::vector<std::string>& names, bool replace);
  bool DropSheet();
  bool DropSheet(const std::string& sheet);
  // Row 0 appends; a row past the end is reached through blank rows; an existing
  // row is replaced (`replace`) or gets the new row inserted before it.
  bool PutRow(const std::vector<std::string>& cells, int row, bool replace);
  // The column by field name, or by column letters ("A" to "ZZ") with `letters`.
  bool PutCell(const std::string& value, const std::string& column, int row, bool letters);
  bool PutCell(const std::string& value, int16_t column, int row);
  // Workbook only: one UPDATE setting field i to values[i] in the rows whose field j
  // holds conditions[j], for every given condition.
  bool UpdateMatchingRows(const std::vector<std::string>& values, const std::vector<std::string>& conditions);
  // Row 0 reads the current row and moves on; false past the last row.
  bool GetRow(std::vector<std::string>& cells, int row);
  bool GetColumn(std::vector<std::string>& cells, const std::string& column, bool letters);
  bool GetColumn(std::vector<std::string>& cells, int16_t column);
  bool GetCell(std::string& value, const std::string& column, int row, bool letters);
  bool GetCell(std::string& value, int16_t column, int row);
  void BeginTransaction() { transaction_ = true; }
  bool Commit();
  bool RollBack();
  // Writes the table into a new file of the other store beside this one (".csv" for
  // a workbook, ".xls" for a text file); an existing target with content is left
  // alone and fails.
  bool ConvertFormat(const std::string& sheetOrSeparator);
  void GetFieldNames(std::vector<std::string>& names) const { names = fieldNames_; }
  int16_t GetColumnCount() const { return columnCount_; }
  // 0 (and a last-error text) when no such column.
  int16_t ColumnNumber(const std::string& column, bool letters);
  bool Load();
  void FindExcelDriver();

  const std::string& LastError() const { return lastError_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int CurrentRow() const { return currentRow_; }
  bool IsWorkbook() const { return excel_; }
  bool BackupFlag() const { return backup_; }
  const std::string& DriverName() const { return driverName_; }
  // Known once the store has been reached.
  std::optional<SqlDialect> Dialect() const { return dialect_; }

 private:
  bool Fail(std::string text);
  bool RefusedValue(const std::string& value);
  bool RefusedRow(int row);
  bool RefusedGrowth(int row, bool replace);
  bool RefusedColumn(int column);
  std::vector<std::string> RowCells(int row) const;
  std::string BlankCell() const { return excel_ ? " " : ""; }
  std::string BlankRow() const;
  void AppendBlankRowsUpTo(int row);
  bool Store();
  bool HasDuplicate(const std::vector<std::string>& cells);

  bool LoadText();
  bool CommitText();
  bool LoadWorkbook();
  bool CommitWorkbook();
  bool DropWorkbookSheet(const std::string& sheet);
  bool UpdateWorkbook(const std::vector<std::string>& values, const std::vector<std::string>& conditions);
  void OpenConnection();

  bool headerExists_ = false;
  bool backup_ = false;
  bool excel_ = false;
  bool transaction_ = false;
  bool badSeparator_ = false;  // refused at construction: nothing is read or stored
  static constexpr const char* kBadSeparator = "Separator cannot be empty or hold a double quote or a line break\n";
  int currentRow_ = 1;
  int16_t columnCount_ = 0;
  std::string sheetName_;
  std::string driverName_;
  std::string path_;
  std::string separator_;
  std::string lastError_;
  std::vector<std::string> fieldNames_;
  std::vector<std::string> rows_;
  std::unique_ptr<OdbcConnection> db_;
  std::optional<SqlDialect> dialect_;
};

}  // namespace util
