// The sheet stored as a delimited text file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>

#include "support/TempDir.h"
#include "util/spreadsheet/SheetFile.h"

namespace {

using util::CSheetFile;
using Cells = std::vector<std::string>;

class SheetFileTextTest : public ::testing::Test {
 protected:
  // One header row and two data rows. The header counts as row 1, so this file has three rows and
  // its data starts at row 2.
  static constexpr const char* kLot = "\"SN\",\"Bin\"\r\n\"A1\",\"1\"\r\n\"A2\",\"2\"\r\n";
  testsupport::TempDir dir;
  std::string path = dir.file("lot.csv");
};

TEST_F(SheetFileTextTest, RowsGapsAndCellsRoundTrip) {
  {
    // For a text file the second argument is the separator and the third asks for a backup.
    CSheetFile sheet(path, ",", false);
    EXPECT_EQ(sheet.LastError(), "Error in opening file\n") << "a new file starts empty";
    EXPECT_FALSE(sheet.IsWorkbook());
    ASSERT_TRUE(sheet.SetHeaders({"SN", "Bin"}, false));
    // Row 0 appends. A positive row inserts before that row, or replaces it when the last argument
    // is true, and a row past the end is reached through blank rows.
    ASSERT_TRUE(sheet.PutRow({"A2", "2"}, 0, false));
    ASSERT_TRUE(sheet.PutRow({"A1", "1"}, 2, false)) << "inserted before row 2";
    // A2 has moved to row 3 by now, so rows 4 and 5 are filled in. They get three empty cells
    // each, the width of this row, as the blank row left in the file shows.
    ASSERT_TRUE(sheet.PutRow({"A6", "6", "late"}, 6, false)) << "through blank rows 4 and 5";
    EXPECT_EQ(sheet.RowCount(), 6);
    EXPECT_EQ(sheet.CurrentRow(), 6);
    ASSERT_TRUE(sheet.PutRow({"A3", "3"}, 4, true)) << "replaces blank row 4";
  }
  EXPECT_EQ(dir.read("lot.csv"),
            "\"SN\",\"Bin\"\r\n\"A1\",\"1\"\r\n\"A2\",\"2\"\r\n\"A3\",\"3\"\r\n\"\",\"\",\"\"\r\n"
            "\"A6\",\"6\",\"late\"\r\n");

  CSheetFile sheet(path, ",", false);
  Cells names, column, row;
  sheet.GetFieldNames(names);
  EXPECT_EQ(names, (Cells{"SN", "Bin"}));
  // The column count follows the widest row, not the header: there are two field names, but row 6
  // has three cells.
  EXPECT_EQ(sheet.GetColumnCount(), 3);
  ASSERT_TRUE(sheet.GetColumn(column, "Bin", false));
  // A column is read from row 1 on, so its first entry is the field name.
  EXPECT_EQ(column, (Cells{"Bin", "1", "2", "3", "", "6"}));
  ASSERT_TRUE(sheet.GetColumn(column, 3));
  EXPECT_EQ(column, (Cells{"", "", "", "", "", "late"})) << "short rows give empty cells";
  std::string cell;
  // The last argument allows column letters, so "c" means column 3.
  ASSERT_TRUE(sheet.GetCell(cell, "c", 6, true));
  EXPECT_EQ(cell, "late");
  EXPECT_FALSE(sheet.GetCell(cell, 3, 2)) << "row 2 has no third cell";
  // A failed read clears the caller's string, so no earlier value can be taken for the cell's
  // contents.
  EXPECT_EQ(cell, "");

  // A sequential read starts at row 1 and ends past the last row.
  std::vector<Cells> read;
  while (sheet.GetRow(row, 0)) read.push_back(row);
  // Row 0 asks for the next row, and the loop ends when there is none. Index 3 of the result is
  // row 4, the replaced one.
  ASSERT_EQ(read.size(), 6u);
  EXPECT_EQ(read[3], (Cells{"A3", "3"}));
  EXPECT_FALSE(sheet.GetRow(row, 7));
  EXPECT_EQ(sheet.LastError(), "Desired row is greater than total number of rows in spreadsheet\n");
}

TEST_F(SheetFileTextTest, CellsByNumberNameOrLetters) {
  CSheetFile sheet(path, ";", false);
  ASSERT_TRUE(sheet.SetHeaders({"SN", "Bin", "ABC"}, false));
  ASSERT_TRUE(sheet.PutCell("X", "Bin", 2, false)) << "a new row with blank cells";
  ASSERT_TRUE(sheet.PutCell("Y", 5, 2)) << "the row grows to the column";
  // Field names are tried before letters. Read as column letters, ABC would be 1*676 + 2*26 + 3 =
  // 731, far from column 3.
  ASSERT_TRUE(sheet.PutCell("Z", "abc", 2, true)) << "ABC is a field name, in capitals";
  ASSERT_TRUE(sheet.PutCell("W", 1, 4)) << "through a blank row 3";
  // The blank row 3 and the rest of row 4 are padded to five cells, the width row 2 reached when
  // it grew.
  EXPECT_EQ(dir.read("lot.csv"),
            "\"SN\";\"Bin\";\"ABC\"\r\n\"\";\"X\";\"Z\";\"\";\"Y\"\r\n\"\";\"\";\"\";\"\";\"\"\r\n"
            "\"W\";\"\";\"\";\"\";\"\"\r\n");

  // Letters count in base 26 with A as 1: AB is 26 + 2 = 28, and iv is 9*26 + 22 = 256. Without
  // the letters flag a name has to match as written, so "abc" finds nothing, and 0 means no such
  // column.
  struct Case {
    const char* text;
    bool letters;
    int16_t number;
  } cases[] = {
      {"a", true, 1},   {"AB", true, 28},  {"iv", true, 256}, {"Z", true, 26}, {"ABC", true, 3},
      {"SN", false, 1}, {"abc", false, 0}, {"1", true, 0},    {"A1", true, 0}, {"", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet.ColumnNumber(c.text, c.letters), c.number) << c.text;
    if (c.number == 0) { EXPECT_EQ(sheet.LastError(), "Invalid field name or column alphabet\n"); }
  }
  std::string cell;
  // Plain letter arithmetic on the digit would give '1' - 'A' + 1 = 49 - 65 + 1 = -15, so anything
  // that is not a letter has to be rejected first.
  EXPECT_FALSE(sheet.GetCell(cell, "1", 2, true)) << "not column -15";
}

TEST_F(SheetFileTextTest, ValuesThatWouldReadBackBrokenAreRefused) {
  dir.write("lot.csv", kLot);
  CSheetFile sheet(path, ",", false);
  const std::string refused = "Cell text cannot hold the separator or a line break\n";
  for (const std::string value : {"a,b", "cr\r", "lf\nnext", "\"x\",\"y\""}) {
    // The bad value is the second cell, after a good one, so the whole row has to be checked
    // before any of it is stored.
    EXPECT_FALSE(sheet.PutRow({"A3", value}, 0, false)) << value;
    EXPECT_EQ(sheet.LastError(), refused);
    EXPECT_FALSE(sheet.PutCell(value, 2, 2)) << value;
    EXPECT_FALSE(sheet.SetHeaders({value}, false)) << value;
  }
  EXPECT_EQ(sheet.RowCount(), 3);
  EXPECT_EQ(dir.read("lot.csv"), kLot);
  // A longer separator refuses only itself; quotes of every kind are kept.
  CSheetFile other(dir.file("other.txt"), ";;", false);
  // A single ";" is allowed here because only the full ";;" would split the cell on reading.
  EXPECT_TRUE(other.PutRow({"a;b", "say \"hi\"", "it's"}, 0, false));
  EXPECT_FALSE(other.PutRow({"a;;b"}, 0, false));
  CSheetFile back(dir.file("other.txt"), ";;", false);
  Cells row;
  ASSERT_TRUE(back.GetRow(row, 1));
  EXPECT_EQ(row, (Cells{"a;b", "say \"hi\"", "it's"}));
}

TEST_F(SheetFileTextTest, NegativeAndZeroNumbersAreRefused) {
  dir.write("lot.csv", kLot);
  CSheetFile sheet(path, ",", false);
  Cells cells;
  std::string cell;
  // Each call breaks one rule, and the error text tells which. The case of -32768 matters because
  // its positive counterpart does not fit in an int16_t, so the sign has to be tested without
  // negating the number.
  struct Case {
    std::function<bool(CSheetFile&)> call;
    const char* error;
  } cases[] = {
      {[&](CSheetFile& s) { return s.GetRow(cells, -1); }, "Row cannot be negative\n"},
      {[&](CSheetFile& s) { return s.PutRow({"x"}, -2, true); }, "Row cannot be negative\n"},
      {[&](CSheetFile& s) { return s.PutCell("x", int16_t{1}, -1); }, "Row cannot be negative\n"},
      {[&](CSheetFile& s) { return s.GetCell(cell, int16_t{1}, -5); }, "Row cannot be negative\n"},
      {[&](CSheetFile& s) { return s.PutCell("x", int16_t{-1}, 2); }, "Column cannot be negative\n"},
      {[&](CSheetFile& s) { return s.GetCell(cell, int16_t{-3}, 2); }, "Column cannot be negative\n"},
      {[&](CSheetFile& s) { return s.GetColumn(cells, int16_t{-32768}); }, "Column cannot be negative\n"},
      {[&](CSheetFile& s) { return s.GetColumn(cells, int16_t{0}); }, "Column cannot be zero\n"},
      {[&](CSheetFile& s) { return s.PutCell("x", int16_t{0}, 2); }, "Column cannot be zero\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call(sheet)) << c.error;
    EXPECT_EQ(sheet.LastError(), c.error);
    // A refused call leaves the current row where it was.
    EXPECT_EQ(sheet.CurrentRow(), 1);
  }
  EXPECT_EQ(dir.read("lot.csv"), kLot);
}

// An empty separator, or one holding a double quote or a line break, would read
// stored cells back as other cells or rows: the sheet refuses it at construction
// and every read and write after, and the file stays as it was.
TEST_F(SheetFileTextTest, SeparatorsThatCannotRoundTripAreRefused) {
  dir.write("lot.csv", kLot);
  const std::string reason = "Separator cannot be empty or hold a double quote or a line break\n";
  for (const std::string separator : {"", "\"", "\",\"", "\r\n", ";\n", "\r"}) {
    // The trace gives the separator's length, since printing a line break would split the message.
    SCOPED_TRACE("separator of " + std::to_string(separator.size()) + " bytes");
    // A backup is asked for so that the missing .bak file checked below means something: nothing
    // was loaded, so nothing may be saved.
    CSheetFile sheet(path, separator, true);
    EXPECT_EQ(sheet.LastError(), reason);
    EXPECT_EQ(sheet.RowCount(), 0) << "nothing was read with it";
    EXPECT_FALSE(sheet.BackupFlag());
    // Each call must fail with the separator's own error. Changes, Commit and Load are all
    // included, because any one of them could otherwise read or write the file with it.
    const std::function<bool()> calls[] = {
        [&] { return sheet.SetHeaders({"SN"}, true); },
        [&] {
          return sheet.PutRow({"A3", "3"}, 0, false);
        },
        [&] { return sheet.PutCell("x", int16_t{1}, 2); },
        [&] { return sheet.Commit(); },
        [&] { return sheet.Load(); },
    };
    for (const auto& call : calls) {
      EXPECT_FALSE(call());
      EXPECT_EQ(sheet.LastError(), reason);
    }
    EXPECT_FALSE(sheet.RollBack());
    EXPECT_EQ(sheet.RowCount(), 0);
    EXPECT_EQ(dir.read("lot.csv"), kLot);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  }
}

// A row number far beyond the bound is refused before any blank row is built.
TEST_F(SheetFileTextTest, RowsBeyondTheBoundAreRefused) {
  dir.write("lot.csv", kLot);
  CSheetFile sheet(path, ",", false);
  const std::string reason = "Row cannot be greater than 1048576\n";
  // The first number past the bound, then the largest int, for which building blank rows would
  // exhaust memory or overflow a count.
  for (const int row : {1048577, INT_MAX}) {
    EXPECT_FALSE(sheet.PutRow({"A9", "9"}, row, false)) << row;
    EXPECT_EQ(sheet.LastError(), reason);
    EXPECT_FALSE(sheet.PutCell("9", int16_t{2}, row)) << row;
    EXPECT_EQ(sheet.LastError(), reason);
  }
  EXPECT_EQ(sheet.RowCount(), 3);
  EXPECT_EQ(dir.read("lot.csv"), kLot);
}

TEST_F(SheetFileTextTest, TransactionsWriteOnceAndRollBackReloads) {
  dir.write("lot.csv", kLot);
  CSheetFile sheet(path, ",", false);
  // Until Commit or RollBack, changes stay in memory. All three kinds of change are made here so
  // that RollBack has to undo an added row, a changed cell and a new field name.
  sheet.BeginTransaction();
  ASSERT_TRUE(sheet.PutRow({"A3", "3"}, 0, false));
  ASSERT_TRUE(sheet.PutCell("9", 2, 2));
  ASSERT_TRUE(sheet.SetHeaders({"Note"}, false));
  EXPECT_EQ(dir.read("lot.csv"), kLot) << "nothing written inside the transaction";
  ASSERT_TRUE(sheet.RollBack());
  Cells names, row;
  sheet.GetFieldNames(names);
  EXPECT_EQ(names, (Cells{"SN", "Bin"}));
  EXPECT_EQ(sheet.RowCount(), 3);
  ASSERT_TRUE(sheet.GetRow(row, 2));
  EXPECT_EQ(row, (Cells{"A1", "1"}));

  sheet.BeginTransaction();
  ASSERT_TRUE(sheet.PutRow({"A3", "3"}, 0, false));
  ASSERT_TRUE(sheet.Commit());
  ASSERT_TRUE(sheet.PutRow({"A4", "4"}, 0, false)) << "the transaction ended with the commit";
  // A4 is in the file without a second Commit, because outside a transaction each change is
  // written at once.
  EXPECT_EQ(dir.read("lot.csv"), std::string(kLot) + "\"A3\",\"3\"\r\n\"A4\",\"4\"\r\n");
}

TEST_F(SheetFileTextTest, BackupHoldsWhatWasLoaded) {
  dir.write("lot.csv", kLot);
  {
    CSheetFile sheet(path, ",", true);
    EXPECT_TRUE(sheet.BackupFlag());
    ASSERT_TRUE(sheet.PutRow({"A3", "3"}, 0, false));
  }
  // The backup holds the file as it was when opened, not as it was after the change.
  EXPECT_EQ(dir.read("lot.csv.bak"), kLot);
  EXPECT_NE(dir.read("lot.csv"), kLot);
  CSheetFile none(dir.file("new.csv"), ",", true);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.csv.bak"))) << "nothing loaded, nothing to keep";
}

// With false, SetHeaders adds names after the present ones; with true, the new names take their
// place.
TEST_F(SheetFileTextTest, HeadersExtendOrReplaceAndDropEmptiesTheFile) {
  CSheetFile sheet(path, ",", false);
  ASSERT_TRUE(sheet.SetHeaders({"SN"}, false));
  ASSERT_TRUE(sheet.SetHeaders({"Bin", "Note"}, false));
  Cells names;
  sheet.GetFieldNames(names);
  EXPECT_EQ(names, (Cells{"SN", "Bin", "Note"}));
  EXPECT_EQ(sheet.GetColumnCount(), 3);
  ASSERT_TRUE(sheet.SetHeaders({"Lot"}, true));
  EXPECT_EQ(dir.read("lot.csv"), "\"Lot\"\r\n");
  ASSERT_TRUE(sheet.DropSheet());
  EXPECT_EQ(dir.read("lot.csv"), "");
  EXPECT_EQ(sheet.RowCount(), 0);
  EXPECT_EQ(sheet.GetColumnCount(), 0);
  // Updating by condition works only on a workbook, so a text sheet refuses it whatever its
  // contents.
  EXPECT_FALSE(sheet.UpdateMatchingRows({"x"}, {"y"}));
  EXPECT_EQ(sheet.LastError(), "Function not available for text delimited file\n");
}

TEST_F(SheetFileTextTest, LinesWrittenByHandReadAsTheyStand) {
  // Covers what the class does not write itself: bare line feeds, cells without quotes, a one-cell
  // line, a blank line, and a last line without an ending. The blank line counts as a row, which
  // makes five.
  dir.write("lot.csv", "\"SN\",\"Bin\"\nA1,7\n\"one cell\"\n\n\"x\",\"\"");
  CSheetFile sheet(path, ",", false);
  EXPECT_EQ(sheet.RowCount(), 5);
  EXPECT_EQ(sheet.GetColumnCount(), 2);
  Cells row;
  ASSERT_TRUE(sheet.GetRow(row, 2));
  EXPECT_EQ(row, (Cells{"A1", "7"}));
  // Reading row 2 by number also sets the position, so row 0 now goes on with row 3.
  ASSERT_TRUE(sheet.GetRow(row, 0));
  EXPECT_EQ(row, (Cells{"one cell"}));
  ASSERT_TRUE(sheet.GetRow(row, 0));
  // A blank line reads as one empty cell, not as a row without cells.
  EXPECT_EQ(row, (Cells{""}));
  ASSERT_TRUE(sheet.GetRow(row, 0));
  EXPECT_EQ(row, (Cells{"x", ""}));
}

TEST_F(SheetFileTextTest, AFailedWriteKeepsTheFileAndTheChange) {
  dir.write("lot.csv", kLot);
  CSheetFile sheet(path, ",", false);
  // Taking away the write permission makes the next write fail while the file can still be read.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(sheet.PutRow({"A3", "3"}, 0, false));
  EXPECT_EQ(sheet.LastError(), "Error writing file\n");
  EXPECT_EQ(sheet.RowCount(), 4) << "the row stays in memory";
  EXPECT_EQ(dir.read("lot.csv"), kLot);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // Commit writes what is already in memory. The row is not put again, and it appears in the file
  // just once.
  EXPECT_TRUE(sheet.Commit());
  EXPECT_EQ(dir.read("lot.csv"), std::string(kLot) + "\"A3\",\"3\"\r\n");
}

TEST_F(SheetFileTextTest, AProcessKilledWhileCommittingLeavesTheOldFileWhole) {
  dir.write("lot.csv", kLot);
  // The child inherits the TempDir object, so it must leave through _exit: a normal exit from the
  // test would run the destructor and delete the folder the parent still needs.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The kernel ends the writer with SIGXFSZ once the file passes 4 KiB: the
    // commit dies half-way through its write.
    struct rlimit noCore {
      0, 0
    }, small{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &small);
    CSheetFile sheet(path, ",", false);
    // The transaction gathers the rows in memory, so the single write of the commit is the one
    // that meets the limit.
    sheet.BeginTransaction();
    // Each row takes at least 25 bytes, so 500 rows come to more than 12,000 bytes, well past the
    // 4,096 allowed.
    for (int i = 0; i < 500; ++i) sheet.PutRow({"serial number " + std::to_string(i), "bin"}, 0, false);
    sheet.Commit();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that got through the commit would exit normally with 0, and the check on the old file
  // would then prove nothing about an interrupted write.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not stopped mid-write";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(dir.read("lot.csv"), kLot);
  CSheetFile sheet(path, ",", false);
  // The file must not only hold the old bytes but also load again as its three rows.
  EXPECT_EQ(sheet.RowCount(), 3);
}

}  // namespace
