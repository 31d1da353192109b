/*
 * Builds the statements and the connection string as plain text; nothing here talks to a driver.
 * Statements take their table and field names through SqlName and their cell values through
 * SqlText, which do the quoting, while SheetRange decides whether a table is addressed by cell
 * range or by bare name. The dialect passed in steers both, so it has to be the one the connected
 * driver speaks.
 */
#include "util/spreadsheet/SheetSql.h"

#include <algorithm>
#include <cctype>

namespace util {

namespace {

std::string Doubled(const std::string& text, char c) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char ch : text) {
    out += ch;
    if (ch == c) out += c;
  }
  return out;
}

// For sheet S and last cell IV2 the Excel form is [S$A1:IV2]: the range belongs inside the
// brackets, so it is added before quoting. The Standard dialect ignores lastCell.
std::string SheetRange(SqlDialect dialect, const std::string& sheet, const std::string& lastCell) {
  if (dialect == SqlDialect::Standard) return SqlName(dialect, sheet);
  return SqlName(dialect, sheet + "$A1:" + lastCell);
}

// "a, b, c" of the texts that `item` makes of each index.
template <class Item>
std::string Joined(size_t count, const std::string& glue, Item item) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += glue;
    out += item(i);
  }
  return out;
}

}  // namespace

SqlDialect DialectForDbms(const std::string& dbmsName) {
  std::string upper = dbmsName;
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the
  // unsigned char parameter.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper.find("EXCEL") != std::string::npos ? SqlDialect::Excel : SqlDialect::Standard;
}

std::string SheetConnectionString(SqlDialect dialect, const std::string& driver, const std::string& path) {
  std::string text = driver.empty() ? std::string() : "DRIVER={" + driver + "};";
  if (dialect == SqlDialect::Standard) return text + "DATABASE=" + path;
  return text + "DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"" + path + "\";DBQ=" + path;
}

std::string SqlName(SqlDialect dialect, const std::string& name) {
  if (dialect == SqlDialect::Excel) return "[" + Doubled(name, ']') + "]";
  return "\"" + Doubled(name, '"') + "\"";
}

std::string SqlText(const std::string& value) { return "'" + Doubled(value, '\'') + "'"; }

std::string SelectSheetSql(SqlDialect dialect, const std::string& sheet) {
  return "SELECT * FROM " + SheetRange(dialect, sheet, "IV65536");
}

std::string DropSheetSql(SqlDialect dialect, const std::string& sheet) {
  return "DROP TABLE " + SheetRange(dialect, sheet, "IV65536");
}

std::string CreateSheetSql(SqlDialect dialect, const std::string& sheet, const std::vector<std::string>& fields,
                           bool sheetExists) {
  std::string table = sheetExists ? SheetRange(dialect, sheet, "IV65536") : SqlName(dialect, sheet);
  return "CREATE TABLE " + table + " (" +
         Joined(fields.size(), ", ", [&](size_t i) { return SqlName(dialect, fields[i]) + " char(255)"; }) + ")";
}

// In the Excel dialect the range ends at the given row, so data row 1 goes to A1:IV1. The column
// list is as long as `cells`, so a row shorter than the header names only the leading fields. More
// cells than fields would make fields.at throw std::out_of_range; CommitWorkbook refuses such rows
// before it drops the sheet.
std::string InsertRowSql(SqlDialect dialect, const std::string& sheet, int number,
                         const std::vector<std::string>& fields, const std::vector<std::string>& cells) {
  return "INSERT INTO " + SheetRange(dialect, sheet, "IV" + std::to_string(number)) + " (" +
         Joined(cells.size(), ", ", [&](size_t i) { return SqlName(dialect, fields.at(i)); }) + ") VALUES (" +
         Joined(cells.size(), ", ", [&](size_t i) { return SqlText(cells[i]); }) + ")";
}

// With fields A and B, values x and y and the single condition p, the Standard text for sheet S is
// UPDATE "S" SET "A"='x', "B"='y' WHERE ("A"='p'). Both lists start at the first field.
std::string UpdateRowsSql(SqlDialect dialect, const std::string& sheet, const std::vector<std::string>& fields,
                          const std::vector<std::string>& values, const std::vector<std::string>& conditions) {
  auto pair = [&](const std::vector<std::string>& texts) {
    return [&](size_t i) { return SqlName(dialect, fields.at(i)) + "=" + SqlText(texts[i]); };
  };
  return "UPDATE " + SqlName(dialect, sheet) + " SET " + Joined(values.size(), ", ", pair(values)) + " WHERE (" +
         Joined(conditions.size(), " AND ", pair(conditions)) + ")";
}

}  // namespace util
