// The statements and connection strings of the workbook store, in both dialects.
#include <gtest/gtest.h>

#include "util/spreadsheet/SheetSql.h"

namespace {

using util::SqlDialect;
using Texts = std::vector<std::string>;

TEST(SheetSqlTest, SpreadsheetDialectAddressesTheSheetRange) {
  const SqlDialect x = SqlDialect::Excel;
  // IV is column 9 * 26 + 22 = 256, so A1:IV65536 spans 256 columns by 65536 rows, the full size
  // of an .xls sheet.
  EXPECT_EQ(util::SelectSheetSql(x, "Lot"), "SELECT * FROM [Lot$A1:IV65536]");
  EXPECT_EQ(util::DropSheetSql(x, "Lot"), "DROP TABLE [Lot$A1:IV65536]");
  // The last argument picks the target in this dialect: false creates a new sheet by its bare
  // name, true addresses the range of the sheet.
  EXPECT_EQ(util::CreateSheetSql(x, "Lot", {"SN", "Bin"}, false),
            "CREATE TABLE [Lot] ([SN] char(255), [Bin] char(255))");
  EXPECT_EQ(util::CreateSheetSql(x, "Lot", {"SN", "Bin"}, true),
            "CREATE TABLE [Lot$A1:IV65536] ([SN] char(255), [Bin] char(255))");
  // The row number becomes the end of the range, here IV7. Two values for three columns name the
  // first two columns only, so Note stays out of the statement.
  EXPECT_EQ(util::InsertRowSql(x, "Lot", 7, {"SN", "Bin", "Note"}, {"A1", "3"}),
            "INSERT INTO [Lot$A1:IV7] ([SN], [Bin]) VALUES ('A1', '3')");
  // SET pairs columns with the new values and WHERE with the old ones, each list stopping at its
  // own length: two assignments, three conditions.
  EXPECT_EQ(util::UpdateRowsSql(x, "Lot", {"SN", "Bin", "Note"}, {"B2", "4"}, {"A1", "3", "ok"}),
            "UPDATE [Lot] SET [SN]='B2', [Bin]='4' WHERE ([SN]='A1' AND [Bin]='3' AND [Note]='ok')");
  EXPECT_EQ(util::UpdateRowsSql(x, "Lot", {"SN", "Bin"}, {"B2"}, {"A1"}),
            "UPDATE [Lot] SET [SN]='B2' WHERE ([SN]='A1')");
}

TEST(SheetSqlTest, StandardDialectNamesTheTable) {
  const SqlDialect s = SqlDialect::Standard;
  EXPECT_EQ(util::SelectSheetSql(s, "Lot"), "SELECT * FROM \"Lot\"");
  EXPECT_EQ(util::DropSheetSql(s, "Lot"), "DROP TABLE \"Lot\"");
  // The flag that selects the range in the other dialect changes nothing here.
  EXPECT_EQ(util::CreateSheetSql(s, "Lot", {"SN"}, true), "CREATE TABLE \"Lot\" (\"SN\" char(255))");
  // Row 2 leaves no trace either, since a table has no cell range.
  EXPECT_EQ(util::InsertRowSql(s, "Lot", 2, {"SN", "Bin"}, {"A1", "3"}),
            "INSERT INTO \"Lot\" (\"SN\", \"Bin\") VALUES ('A1', '3')");
  EXPECT_EQ(util::UpdateRowsSql(s, "Lot", {"SN", "Bin"}, {"B2"}, {"A1", "3"}),
            "UPDATE \"Lot\" SET \"SN\"='B2' WHERE (\"SN\"='A1' AND \"Bin\"='3')");
}

TEST(SheetSqlTest, NoNameOrValueEndsItsQuotingEarly) {
  EXPECT_EQ(util::SqlText("O'Brien's"), "'O''Brien''s'");
  // Only the closing bracket is doubled; an opening one cannot end the name and stays single.
  EXPECT_EQ(util::SqlName(SqlDialect::Excel, "a]b[c]"), "[a]]b[c]]]");
  EXPECT_EQ(util::SqlName(SqlDialect::Standard, "say \"x\""), "\"say \"\"x\"\"\"");
  // The range suffix goes inside the brackets after the name is escaped, so Q]1 gives Q]]1$A1:IV1.
  EXPECT_EQ(util::InsertRowSql(SqlDialect::Excel, "Q]1", 1, {"N]"}, {"it's"}),
            "INSERT INTO [Q]]1$A1:IV1] ([N]]]) VALUES ('it''s')");
  EXPECT_EQ(util::DropSheetSql(SqlDialect::Excel, "Q]1"), "DROP TABLE [Q]]1$A1:IV65536]");
}

TEST(SheetSqlTest, ConnectionStringsAndDialectByProduct) {
  EXPECT_EQ(util::SheetConnectionString(SqlDialect::Excel, "Book Driver (*.xls)", "/d/b.xls"),
            "DRIVER={Book Driver (*.xls)};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"/d/b.xls\";"
            "DBQ=/d/b.xls");
  // An empty driver name drops the whole DRIVER part instead of leaving empty braces.
  EXPECT_EQ(util::SheetConnectionString(SqlDialect::Excel, "", "/d/b.xls"),
            "DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"/d/b.xls\";DBQ=/d/b.xls");
  EXPECT_EQ(util::SheetConnectionString(SqlDialect::Standard, "SQLite3", "/d/b.xls"),
            "DRIVER={SQLite3};DATABASE=/d/b.xls");
  EXPECT_EQ(util::DialectForDbms("EXCEL"), SqlDialect::Excel);
  EXPECT_EQ(util::DialectForDbms("Excel"), SqlDialect::Excel);
  // Every product name tried here other than Excel, the empty one included, gets the standard
  // dialect.
  EXPECT_EQ(util::DialectForDbms("SQLite"), SqlDialect::Standard);
  EXPECT_EQ(util::DialectForDbms(""), SqlDialect::Standard);
}

}  // namespace
