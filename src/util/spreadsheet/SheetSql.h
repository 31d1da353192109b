// The SQL a workbook sheet is read and written with, in two dialects:
//
// - Excel: the spreadsheet driver's own. A sheet is addressed by its cell range
//   ("[Sheet$A1:IV65536]"), names stand in brackets with "]" doubled.
// - Standard: drivers of ordinary databases, which know no cell ranges. A sheet is a
//   table of its own name, names stand in double quotes with '"' doubled.
//
// Texts stand in single quotes with "'" doubled in both, so no value or name can end
// its literal early.
#pragma once

#include <string>
#include <vector>

namespace util {

enum class SqlDialect { Excel, Standard };

// The dialect of a connected driver, from the product name it reports.
SqlDialect DialectForDbms(const std::string& dbmsName);

// Without a driver name the DRIVER keyword is left out: the driver manager then
// answers that no data source or driver was given.
std::string SheetConnectionString(SqlDialect dialect, const std::string& driver, const std::string& path);

std::string SqlName(SqlDialect dialect, const std::string& name);
std::string SqlText(const std::string& value);

std::string SelectSheetSql(SqlDialect dialect, const std::string& sheet);
std::string DropSheetSql(SqlDialect dialect, const std::string& sheet);
// `sheetExists`: the sheet is being made again after a drop (the Excel dialect then
// addresses its range); otherwise it is new.
std::string CreateSheetSql(SqlDialect dialect, const std::string& sheet, const std::vector<std::string>& fields,
                           bool sheetExists);
// Row `number` counts the data rows from 1; cell i goes to field i.
std::string InsertRowSql(SqlDialect dialect, const std::string& sheet, int number,
                         const std::vector<std::string>& fields, const std::vector<std::string>& cells);
// Sets field i to values[i] in every row whose field j holds conditions[j].
std::string UpdateRowsSql(SqlDialect dialect, const std::string& sheet, const std::vector<std::string>& fields,
                          const std::vector<std::string>& values, const std::vector<std::string>& conditions);

}  // namespace util
