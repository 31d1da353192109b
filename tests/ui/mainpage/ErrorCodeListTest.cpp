// Rows of the error-code list file: fields, blank lines and long lines.
#include "ui/mainpage/ErrorCodeList.h"

#include <gtest/gtest.h>

#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

// Checks how text becomes rows: a line is cut at tabs into three trimmed fields, and a fourth is
// dropped. Blank lines and lines without a tab stay as empty rows, so row numbers follow the
// pieces read. A piece holds at most 254 characters, which makes two rows of the 300-character
// line.
TEST(ErrorCodeList, RowsFromLines) {
  const std::string longLine(300, 'x');
  const auto rows = ParseErrorCodeList(
      "E01\tPower fail\tcheck board\r\n"
      "E02\t Erase fail \r\n"
      "\r\n"
      "no tab here\n"
      "E03\t\tonly other\textra\n" +
      longLine + "\n" + "E04\tlast");
  const std::vector<ErrorCodeRow> want = {
      {"E01", "Power fail", "check board"},
      {"E02", "Erase fail", ""},
      {"", "", ""},
      {"", "", ""},
      {"E03", "", "only other"},
      {"", "", ""},  // first 254 characters of the long line
      {"", "", ""},  // its last 46 and the line feed
      {"E04", "last", ""},
  };
  EXPECT_EQ(rows, want);
}

TEST(ErrorCodeList, ReadChunksOf254) {
  const std::string first(254, 'a');
  // The first piece is all 254 letters and has no tab; the second is the rest, whose leading tab
  // leaves the code empty.
  const auto rows = ParseErrorCodeList(first + "\tb\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (ErrorCodeRow{"", "b", ""}));
  // Empty text gives no row at all, unlike a blank line.
  EXPECT_TRUE(ParseErrorCodeList("").empty());
}

// Fields count from 0, and one past the last reads the same as an empty one.
TEST(ErrorCodeList, TabFieldPositions) {
  EXPECT_EQ(TabField("a\tb\tc", 2), "c");
  EXPECT_EQ(TabField("a\tb\t", 2), "");
  EXPECT_EQ(TabField("a\tb", 2), "");
  EXPECT_EQ(TabField("a\tb", 0), "a");
}

class ErrorCodeListFile : public mainpagetest::MainPageFixture {};

TEST_F(ErrorCodeListFile, MissingFileGivesNoRows) {
  EXPECT_TRUE(ReadErrorCodeList(Host("none.txt")).empty());
  WriteFile("list.txt", "E1\tone\r\n");
  // Shows that an existing file is read through the same kind of path, so the empty result above
  // comes from the file being absent.
  EXPECT_EQ(ReadErrorCodeList(Host("list.txt")).size(), 1u);
}

}  // namespace
