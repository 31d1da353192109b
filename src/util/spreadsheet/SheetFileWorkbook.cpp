// The workbook store: the sheet read and written through ODBC.
#include <algorithm>
#include <limits>

#include "util/spreadsheet/OdbcConnection.h"
#include "util/spreadsheet/SheetFile.h"
#include "util/spreadsheet/SheetRowText.h"

namespace util {

void CSheetFile::FindExcelDriver() {
  auto drivers = InstalledOdbcDrivers();
  if (!drivers) {
    driverName_.clear();
    return;
  }
  auto excel = std::find_if(drivers->begin(), drivers->end(),
                            [](const std::string& name) { return name.find("Excel") != std::string::npos; });
  if (excel != drivers->end()) driverName_ = *excel;
}

// Connects; the first connection learns from the driver which dialect it speaks and
// connects again in that dialect's form when it is not the spreadsheet driver's.
void CSheetFile::OpenConnection() {
  if (!dialect_) {
    db_->Open(SheetConnectionString(SqlDialect::Excel, driverName_, path_));
    dialect_ = DialectForDbms(db_->DbmsName());
    if (*dialect_ == SqlDialect::Excel) return;
    db_->Close();
  }
  db_->Open(SheetConnectionString(*dialect_, driverName_, path_));
}

// A sheet that does not exist (or a store that cannot be reached) fails without a
// message: a new workbook starts empty.
bool CSheetFile::LoadWorkbook() {
  std::unique_ptr<OdbcResultSet> result;
  try {
    OpenConnection();
    result = std::make_unique<OdbcResultSet>(*db_, SelectSheetSql(*dialect_, sheetName_));
  } catch (const OdbcError&) {
    result.reset();
    db_->Close();
    return false;
  }
  int columns = result->ColumnCount();
  if (columns != 0) {
    rows_.clear();
    fieldNames_.clear();
    headerExists_ = true;
    for (int c = 0; c < columns; ++c) fieldNames_.push_back(result->ColumnName(c));
    columnCount_ = static_cast<int16_t>(std::min(columns, static_cast<int>(std::numeric_limits<int16_t>::max())));
    rows_.push_back(BuildRowText(fieldNames_, separator_));
    try {
      while (!result->IsEof()) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c) cells.push_back(result->Value(c));
        rows_.push_back(BuildRowText(cells, separator_));
        result->MoveNext();
      }
    } catch (const OdbcError&) {
      result.reset();
      db_->Close();
      return Fail("Error reading row\n");
    }
  }
  result.reset();
  db_->Close();
  currentRow_ = 1;
  return true;
}

// Drops and re-creates the sheet (or creates it the first time) and inserts every
// row under the header. Rows that could not be inserted are found before anything
// is dropped. A driver that can hold it all in one transaction gets one, rolled
// back on any failure, so the stored sheet stays the old one; one whose
// transactions take data only gets the rows in one after the sheet is made.
bool CSheetFile::CommitWorkbook() {
  std::vector<std::vector<std::string>> data;
  for (int row = 2; row <= RowCount(); ++row) {
    data.push_back(RowCells(row));
    if (data.back().size() > fieldNames_.size())
      return Fail("Number of columns to be added cannot be greater than the number of fields\n");
  }
  bool inTransaction = false;
  bool made = false;  // the sheet exists in the store with this table's fields
  try {
    OpenConnection();
    const OdbcConnection::Transactions support = db_->TransactionSupport();
    if (support == OdbcConnection::Transactions::All) {
      db_->BeginTransaction();
      inTransaction = true;
    }
    bool sheetExists = headerExists_;
    if (sheetExists) db_->Execute(DropSheetSql(*dialect_, sheetName_));
    db_->Execute(CreateSheetSql(*dialect_, sheetName_, fieldNames_, sheetExists));
    made = !inTransaction;
    if (support == OdbcConnection::Transactions::DataOnly) {
      db_->BeginTransaction();
      inTransaction = true;
    }
    for (size_t k = 0; k < data.size(); ++k)
      db_->Execute(InsertRowSql(*dialect_, sheetName_, static_cast<int>(k + 1), fieldNames_, data[k]));
    if (inTransaction) {
      db_->EndTransaction(true);
      inTransaction = false;
    }
    made = true;
  } catch (const OdbcError& e) {
    std::string text = e.what();
    if (inTransaction) {
      try {
        db_->EndTransaction(false);
      } catch (const OdbcError& rollback) { text += rollback.what(); }
    }
    db_->Close();
    if (made && !headerExists_) {
      columnCount_ = static_cast<int16_t>(fieldNames_.size());
      headerExists_ = true;
    }
    return Fail(text);
  }
  db_->Close();
  if (!headerExists_) {
    columnCount_ = static_cast<int16_t>(fieldNames_.size());
    headerExists_ = true;
  }
  transaction_ = false;
  return true;
}

// Dropping another sheet of the workbook leaves this object's table alone. The
// spreadsheet driver's DROP only empties the sheet, which stays to be written again;
// other drivers remove the table, so the next commit creates it anew.
bool CSheetFile::DropWorkbookSheet(const std::string& sheet) {
  try {
    OpenConnection();
    db_->Execute(DropSheetSql(*dialect_, sheet));
  } catch (const OdbcError& e) {
    db_->Close();
    return Fail(e.what());
  }
  db_->Close();
  if (sheet == sheetName_) {
    rows_.clear();
    fieldNames_.clear();
    columnCount_ = 0;
    if (*dialect_ == SqlDialect::Standard) headerExists_ = false;
  }
  return true;
}

bool CSheetFile::UpdateWorkbook(const std::vector<std::string>& values, const std::vector<std::string>& conditions) {
  try {
    OpenConnection();
    db_->Execute(UpdateRowsSql(*dialect_, sheetName_, fieldNames_, values, conditions));
  } catch (const OdbcError& e) {
    db_->Close();
    return Fail(e.what());
  }
  db_->Close();
  Load();
  return true;
}

}  // namespace util
