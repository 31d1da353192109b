// The sheet stored in a workbook through unixODBC. No spreadsheet driver exists on
// Linux, so the SQLite ODBC driver stands in for it under a name holding "Excel";
// it reports the SQLite product, so the sheet speaks the standard dialect to it
// (tables named as the sheet, no cell ranges). The spreadsheet dialect's statements
// are pinned in SheetSqlTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "support/TempDir.h"
#include "util/spreadsheet/OdbcDriverList.h"
#include "util/spreadsheet/SheetFile.h"

namespace {

using testing::HasSubstr;
using util::CSheetFile;
using util::SqlDialect;
using Cells = std::vector<std::string>;

class SheetFileWorkbookTest : public ::testing::Test {
 protected:
  // Sets up the driver list before the test body makes its first ODBC call. The fixture's own
  // members open no sheet, so this is early enough.
  void SetUp() override { utiltest::OdbcDriverList::Get(); }

  // A failed read is recorded with its row number, but the test goes on and compares whatever
  // cells came back.
  static Cells Row(CSheetFile& sheet, int row) {
    Cells cells;
    EXPECT_TRUE(sheet.GetRow(cells, row)) << row;
    return cells;
  }
  static Cells Fields(const CSheetFile& sheet) {
    Cells names;
    sheet.GetFieldNames(names);
    return names;
  }

  testsupport::TempDir dir;
  // The extension is in capitals, and the sheet must still be taken as a workbook.
  std::string path = dir.file("lot.XLS");
};

TEST_F(SheetFileWorkbookTest, QuotesBracketsAndFullCellsRoundTrip) {
  std::string full;
  // Builds 255 characters, the longest cell allowed, running from '!' to 'z' and starting over.
  // The run includes quotes, brackets, a semicolon and a question mark, all of which mean
  // something in SQL.
  for (int i = 0; i < 255; ++i) full += static_cast<char>('!' + i % 90);
  // The names hold the very characters that SQL uses to quote names and texts, so each must be
  // escaped when the table is created.
  const Cells headers = {"Serial [SN]", "Note]", "Say \"what\"", "it's"};
  {
    CSheetFile book(path, "Lot 1", false);
    EXPECT_TRUE(book.IsWorkbook());
    EXPECT_EQ(book.DriverName(), utiltest::kExcelStandIn);
    ASSERT_TRUE(book.SetHeaders(headers, false)) << book.LastError();
    EXPECT_EQ(book.Dialect(), SqlDialect::Standard);
    // Each change re-creates the sheet; a quote in a value must not cost the rows.
    ASSERT_TRUE(book.PutRow({"O'Brien", "[bracket]", "a]b", full}, 0, false)) << book.LastError();
    // The doubled quote must come back doubled. If it were put into a statement without escaping,
    // SQL would read it as a single one.
    ASSERT_TRUE(book.PutRow({"it''s", "'", "\"", ""}, 0, false)) << book.LastError();
    ASSERT_TRUE(book.PutCell("x'y", "Note]", 2, false)) << book.LastError();
  }
  // A new object reads the rows from the store, so the checks below do not depend on what the
  // first one kept in memory.
  CSheetFile book(path, "Lot 1", false);
  EXPECT_EQ(Fields(book), headers);
  EXPECT_EQ(book.GetColumnCount(), 4);
  EXPECT_EQ(book.RowCount(), 3);
  EXPECT_EQ(Row(book, 2), (Cells{"O'Brien", "x'y", "a]b", full}));
  EXPECT_EQ(Row(book, 3), (Cells{"it''s", "'", "\"", ""}));
}

TEST_F(SheetFileWorkbookTest, UpdateMatchesOnEveryCondition) {
  CSheetFile book(path, "Lot", false);
  ASSERT_TRUE(book.SetHeaders({"Lot", "Slot", "Result"}, false));
  // Gathers the three rows so that one Commit writes them, instead of the sheet being created
  // again for each row.
  book.BeginTransaction();
  for (const Cells& row : {Cells{"A", "1", "-"}, Cells{"A", "2", "-"}, Cells{"B", "1", "-"}})
    ASSERT_TRUE(book.PutRow(row, 0, false));
  ASSERT_TRUE(book.Commit()) << book.LastError();
  // Both lists go by position from the first column: the first gives the new values, the second
  // the conditions. Here Lot = A and Slot = 1 match the first data row only, and its Result
  // becomes PASS.
  ASSERT_TRUE(book.UpdateMatchingRows({"A", "1", "PASS"}, {"A", "1"})) << book.LastError();
  // One condition on Lot changes only Lot. The row B, 1 becomes C, 1 and keeps its other cells.
  ASSERT_TRUE(book.UpdateMatchingRows({"C"}, {"B"})) << book.LastError();
  ASSERT_TRUE(book.UpdateMatchingRows({"D"}, {"nobody's"})) << "no row matches: no failure";
  Cells column;
  ASSERT_TRUE(book.GetColumn(column, "Result", false));
  EXPECT_EQ(column, (Cells{"Result", "PASS", "-", "-"}));
  // No field is called "A", so with letters allowed it means the first column.
  ASSERT_TRUE(book.GetColumn(column, "A", true));
  EXPECT_EQ(column, (Cells{"Lot", "A", "A", "C"}));
  // Four conditions are too many for three columns. The empty list is refused too, since an update
  // without conditions would change every row.
  EXPECT_FALSE(book.UpdateMatchingRows({"x"}, {"a", "b", "c", "d"}));
  EXPECT_FALSE(book.UpdateMatchingRows({"x"}, {}));
}

TEST_F(SheetFileWorkbookTest, BackupSheetIsMadeOnceAndRollBackReloads) {
  {
    CSheetFile book(path, "Lot", false);
    ASSERT_TRUE(book.SetHeaders({"SN"}, false));
    ASSERT_TRUE(book.PutRow({"A1"}, 0, false));
  }
  {
    // Opening with the backup flag copies the stored sheet at once, before the changes below.
    CSheetFile book(path, "Lot", true);
    EXPECT_TRUE(book.BackupFlag()) << book.LastError();
    book.BeginTransaction();
    ASSERT_TRUE(book.PutRow({"A2"}, 0, false));
    ASSERT_TRUE(book.SetHeaders({"Bin"}, false));
    ASSERT_TRUE(book.RollBack());
    // A second object reads the store itself. The rolled-back sheet has to agree with it, so
    // memory and store are both back at the header and one row.
    CSheetFile fresh(path, "Lot", false);
    EXPECT_EQ(book.RowCount(), fresh.RowCount());
    EXPECT_EQ(Fields(book), Fields(fresh));
    EXPECT_EQ(Fields(book), Cells{"SN"});
  }
  // The backup is an ordinary sheet of the same workbook under a fixed name, so it can be opened
  // like any other.
  CSheetFile backup(path, "CSpreadSheetBackup", false);
  EXPECT_EQ(Fields(backup), Cells{"SN"});
  ASSERT_EQ(backup.RowCount(), 2);
  EXPECT_EQ(Row(backup, 2), Cells{"A1"});
  CSheetFile again(path, "Lot", true);
  // The flag tells whether this object made a backup. The first one is kept, so opening the
  // workbook again cannot replace it with later contents.
  EXPECT_FALSE(again.BackupFlag()) << "the workbook already holds a backup sheet";
}

TEST_F(SheetFileWorkbookTest, DroppedSheetCanBeWrittenAgain) {
  CSheetFile book(path, "Lot", false);
  ASSERT_TRUE(book.SetHeaders({"SN"}, false));
  ASSERT_TRUE(book.PutRow({"A1"}, 0, false));
  EXPECT_FALSE(book.DropSheet("Other"));
  // This text comes from the SQLite driver, which shows that driver errors reach LastError().
  EXPECT_THAT(book.LastError(), HasSubstr("no such table"));
  EXPECT_EQ(book.RowCount(), 2) << "another sheet's drop leaves this table alone";
  ASSERT_TRUE(book.DropSheet());
  EXPECT_EQ(book.RowCount(), 0);
  EXPECT_EQ(CSheetFile(path, "Lot", false).RowCount(), 0);
  // The dropped sheet's names must be gone from memory as well. Otherwise SetHeaders without
  // replacing would add "New" after "SN".
  ASSERT_TRUE(book.SetHeaders({"New"}, false)) << book.LastError();
  ASSERT_TRUE(book.PutRow({"B1"}, 0, false)) << book.LastError();
  CSheetFile fresh(path, "Lot", false);
  EXPECT_EQ(Fields(fresh), Cells{"New"});
  EXPECT_EQ(Row(fresh, 2), Cells{"B1"});
}

TEST_F(SheetFileWorkbookTest, ConvertsBetweenTheStores) {
  const std::string csv = dir.file("lot.csv");
  dir.write("lot.csv", "\"SN\",\"Bin\"\r\n\"A'1\",\"1\"\r\n\"A2\",\"2\"\r\n");
  CSheetFile text(csv, ",", false);
  // The argument names what the target needs: a sheet name when going to a workbook, a separator
  // when going to text. The target lies beside the source with the other extension, here lot.xls.
  ASSERT_TRUE(text.ConvertFormat("Lot")) << text.LastError();
  CSheetFile book(dir.file("lot.xls"), "Lot", false);
  EXPECT_EQ(Fields(book), (Cells{"SN", "Bin"}));
  EXPECT_EQ(book.RowCount(), 3);
  EXPECT_EQ(Row(book, 2), (Cells{"A'1", "1"}));

  // Back to text: the text file beside it has content and is left alone.
  EXPECT_FALSE(book.ConvertFormat(";"));
  EXPECT_EQ(dir.read("lot.csv"), "\"SN\",\"Bin\"\r\n\"A'1\",\"1\"\r\n\"A2\",\"2\"\r\n");
  // Only the existing text file stood in the way, so the same call succeeds once it is gone.
  std::filesystem::remove(csv);
  ASSERT_TRUE(book.ConvertFormat(";"));
  EXPECT_EQ(dir.read("lot.csv"), "\"SN\";\"Bin\"\r\n\"A'1\";\"1\"\r\n\"A2\";\"2\"\r\n");

  // Equal field names cannot name columns: numbered headers, the header row as data.
  dir.write("dup.txt", "\"A\",\"A\"\r\n\"1\",\"2\"\r\n");
  CSheetFile dup(dir.file("dup.txt"), ",", false);
  ASSERT_TRUE(dup.ConvertFormat("Dup"));
  // The conversion succeeds, yet LastError() still says why the field names were not used.
  EXPECT_EQ(dup.LastError(), "Duplicate header row field:A\n");
  CSheetFile numbered(dir.file("dup.xls"), "Dup", false);
  EXPECT_EQ(Fields(numbered), (Cells{"1", "2"}));
  // The old header moves down to become row 2, so no text is lost, and the data follows from row
  // 3.
  EXPECT_EQ(Row(numbered, 2), (Cells{"A", "A"}));
  EXPECT_EQ(Row(numbered, 3), (Cells{"1", "2"}));
}

// A sheet holds 65,536 rows and cells of 255 characters. The bounds are checked
// in memory (a transaction holds the rows), so no blank row is built for a row
// far beyond them and nothing reaches the store.
TEST_F(SheetFileWorkbookTest, RowsBeyondASheetAndLongCellsAreRefused) {
  CSheetFile book(path, "Lot", false);
  ASSERT_TRUE(book.SetHeaders({"SN"}, false)) << book.LastError();
  book.BeginTransaction();
  const std::string tooFar = "Row cannot be greater than 65536\n";
  const std::string tooLong = "Cell text cannot be longer than 255 characters\n";
  const std::string long256(256, 'x');
  // The cases run in order on one sheet and depend on each other. The fourth fills it to row
  // 65536; after that, appending and inserting are refused because they would need row 65537,
  // while replacing the last row still fits.
  struct Case {
    std::function<bool()> call;
    bool accepted;
    std::string error;
    int rowsAfter;
  } cases[] = {
      {[&] { return book.PutRow({"x"}, INT_MAX, false); }, false, tooFar, 1},
      {[&] { return book.PutCell("x", int16_t{1}, INT_MAX); }, false, tooFar, 1},
      {[&] { return book.PutRow({"x"}, 65537, true); }, false, tooFar, 1},
      {[&] { return book.PutRow({"last"}, 65536, false); }, true, "", 65536},
      {[&] { return book.PutRow({"more"}, 0, false); }, false, tooFar, 65536},
      {[&] { return book.PutCell("more", int16_t{1}, 0); }, false, tooFar, 65536},
      {[&] { return book.PutRow({"pushes the last out"}, 2, false); }, false, tooFar, 65536},
      {[&] { return book.PutRow({"replaced"}, 65536, true); }, true, "", 65536},
      {[&] { return book.PutRow({long256}, 2, true); }, false, tooLong, 65536},
      {[&] { return book.PutCell(long256, int16_t{1}, 3); }, false, tooLong, 65536},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(i++));
    EXPECT_EQ(c.call(), c.accepted) << book.LastError();
    // An accepted call's error text is not compared, as it may still hold an earlier refusal.
    if (!c.accepted) { EXPECT_EQ(book.LastError(), c.error); }
    EXPECT_EQ(book.RowCount(), c.rowsAfter);
  }
  EXPECT_EQ(Row(book, 65536), Cells{"replaced"});
  // RollBack reads the store again, which holds just the header written before the transaction
  // began.
  ASSERT_TRUE(book.RollBack());
  EXPECT_EQ(book.RowCount(), 1) << "nothing was stored";
}

// A commit that fails part-way leaves the stored sheet as it was: the driver runs
// the drop, the creation and the rows as one transaction and rolls it back.
TEST_F(SheetFileWorkbookTest, AFailedCommitLeavesTheStoredSheetWhole) {
  struct Case {
    const char* what;
    // The change itself must succeed, since it only alters memory. The failure has to come from
    // Commit, when the driver runs the statements.
    std::function<bool(CSheetFile&)> change;
  } cases[] = {
      // SQLite takes column names without case: the creation fails after the drop.
      {"fields equal but for case", [](CSheetFile& b) { return b.SetHeaders({"sn"}, false); }},
      // A NUL ends the statement text: the insert of the third row fails.
      {"a row the driver refuses",
       [](CSheetFile& b) {
         // The literal is split because "\04" would be read as one octal escape. The length of 3
         // keeps the NUL and the 4 after it in the string.
         return b.PutRow({"A3"}, 0, false) && b.PutRow({std::string("A\0"
                                                                    "4",
                                                                    3)},
                                                       0, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a workbook, so the first case's rows cannot count towards the
    // second.
    std::filesystem::remove(path);
    {
      CSheetFile book(path, "Lot", false);
      ASSERT_TRUE(book.SetHeaders({"SN"}, false));
      book.BeginTransaction();
      ASSERT_TRUE(book.PutRow({"A1"}, 0, false));
      ASSERT_TRUE(book.PutRow({"A2"}, 0, false));
      ASSERT_TRUE(book.Commit()) << book.LastError();
      book.BeginTransaction();
      ASSERT_TRUE(c.change(book));
      EXPECT_FALSE(book.Commit());
      EXPECT_NE(book.LastError(), "");
    }
    // Opened only after the failed object is gone, so this also shows that closing it wrote
    // nothing further.
    CSheetFile stored(path, "Lot", false);
    EXPECT_EQ(Fields(stored), Cells{"SN"});
    ASSERT_EQ(stored.RowCount(), 3);
    EXPECT_EQ(Row(stored, 2), Cells{"A1"});
    EXPECT_EQ(Row(stored, 3), Cells{"A2"});
  }
}

// A conversion that fails in the target says why in the source's LastError().
TEST_F(SheetFileWorkbookTest, AFailedConversionKeepsTheTargetsReason) {
  // One character more than a workbook cell takes. A text file has no such limit, so the source
  // loads and the conversion fails in the target.
  dir.write("long.csv", "\"SN\"\r\n\"" + std::string(256, 'x') + "\"\r\n");
  CSheetFile text(dir.file("long.csv"), ",", false);
  EXPECT_FALSE(text.ConvertFormat("Lot"));
  EXPECT_EQ(text.LastError(), "Cell text cannot be longer than 255 characters\n");

  CSheetFile book(path, "Lot", false);
  ASSERT_TRUE(book.SetHeaders({"SN"}, false));
  EXPECT_FALSE(book.ConvertFormat(""));
  EXPECT_EQ(book.LastError(), "Separator cannot be empty or hold a double quote or a line break\n");
  // The separator is valid this time, so the remaining obstacle is the text file with content
  // beside the workbook, which must stay as it is.
  dir.write("lot.csv", "\"other\"\r\n");
  EXPECT_FALSE(book.ConvertFormat(","));
  EXPECT_THAT(book.LastError(), HasSubstr("already exists with content"));
  EXPECT_EQ(dir.read("lot.csv"), "\"other\"\r\n");
}

TEST_F(SheetFileWorkbookTest, WithoutADriverEveryStoreAccessFailsAndNothingIsWritten) {
  // Takes the workbook driver out for this test. It is declared before the sheet so that the sheet
  // finds no driver, and it registers the driver again even if the test ends early.
  utiltest::ScopedExcelStandIn noDriver(false);
  dir.write("lot.csv", "\"SN\"\r\n\"A1\"\r\n");
  CSheetFile book(path, "Lot", false);
  EXPECT_EQ(book.DriverName(), "");
  // Without a driver to name, the connection is still attempted, and the driver manager's own
  // message must reach LastError(). It is checked after each call, since each makes its own
  // attempt.
  const auto fromDriverManager = [&] {
    EXPECT_THAT(book.LastError(), HasSubstr("[unixODBC][Driver Manager]"));
    EXPECT_THAT(book.LastError(), HasSubstr("no default driver specified"));
  };
  EXPECT_FALSE(book.SetHeaders({"SN"}, false));
  fromDriverManager();
  EXPECT_FALSE(book.PutRow({"A1"}, 0, false));
  fromDriverManager();
  EXPECT_FALSE(book.PutCell("x", int16_t{1}, 2));
  fromDriverManager();
  EXPECT_FALSE(book.Commit());
  fromDriverManager();
  EXPECT_FALSE(book.UpdateMatchingRows({"B1"}, {"A1"}));
  fromDriverManager();
  EXPECT_FALSE(book.DropSheet("Lot"));
  fromDriverManager();
  EXPECT_FALSE(book.DropSheet());
  // Dropping the sheet's own table replaces the driver manager's message with a general one,
  // unlike the drop by name above. RollBack does likewise.
  EXPECT_EQ(book.LastError(), "Error deleting sheet\n");
  EXPECT_FALSE(book.RollBack());
  EXPECT_EQ(book.LastError(), "Error in returning to previous state\n");
  CSheetFile text(dir.file("lot.csv"), ",", false);
  EXPECT_FALSE(text.ConvertFormat("Lot"));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The conversion's target is lot.xls, a different name from the fixture's lot.XLS where file
  // names keep their case, so both are checked.
  EXPECT_FALSE(std::filesystem::exists(dir.file("lot.xls")));
}

}  // namespace
