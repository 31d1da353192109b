/*
 * Checks the list's parsing, comparing, sorting and formatting rules as plain functions, without
 * creating a widget. The cell parsers are tested first because CompareCells picks its rule by
 * which of them accept both texts, and the sort functions order rows by that comparison. Sorting
 * yields row indices and leaves the keys untouched, so the tests map indices back to texts or
 * check that they form a permutation. Most tests walk a table of cases and print the failing
 * input.
 */
#include "ui/controls/ReportListRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ctl;

// Empty pieces vanish before positions are counted, so in "B,,2" the 2 becomes the width and not
// the alignment. An unknown alignment such as 7 falls back to left. A width that is no number
// gives 0, while a missing one gives 100.
TEST(ReportListRules, ColumnSpecification) {
  using Specs = std::vector<ColumnSpec>;
  struct Case {
    const char* spec;
    Specs expected;
  } cases[] = {
      {"Name,150;Size,80,2;;State", {{"Name", 150, kAlignLeft}, {"Size", 80, kAlignRight}, {"State", 100, kAlignLeft}}},
      {"A,50,1", {{"A", 50, kAlignCenter}}},
      {"A,50,7;B,,2", {{"A", 50, kAlignLeft}, {"B", 2, kAlignLeft}}},  // empty inner pieces skipped
      {";;;", {}},
      {"", {}},
      {",,;X", {{"X", 100, kAlignLeft}}},
      {"Block No.,90;Bad", {{"Block No.", 90, kAlignLeft}, {"Bad", 100, kAlignLeft}}},
      {"W,abc", {{"W", 0, kAlignLeft}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColumnSpec(c.spec), c.expected) << c.spec;
}

// A text is complete only when it is read to its end: leading spaces are accepted, a trailing one
// is not. A minus sign negates within 32 bits, so "-10" is 0 - 0x10 = 0xFFFFFFF0. Values above
// 0xFFFFFFFF stick at that maximum, the first being "100000000".
TEST(ReportListRules, HexadecimalCellsParseLikeThe32BitRuntime) {
  struct Case {
    const char* text;
    bool complete;
    uint32_t value;
  } cases[] = {
      {"10", true, 0x10},
      {"A", true, 0xA},
      {"ff", true, 0xFF},
      {"0x1F", true, 0x1F},
      {"0X1f", true, 0x1F},
      {"  7", true, 7},
      {"+7", true, 7},
      {"-1", true, 0xFFFFFFFFu},
      {"-10", true, 0xFFFFFFF0u},
      {"FFFFFFFF", true, 0xFFFFFFFFu},
      {"100000000", true, 0xFFFFFFFFu},        // saturates
      {"123456789ABCDEF", true, 0xFFFFFFFFu},  // saturates
      {"-100000000", true, 0xFFFFFFFFu},       // saturates whatever the sign
      {"0000000000000001", true, 1},           // leading zeros are no overflow
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"0x", false, 0},
      {"0xG", false, 0},
      {"7 ", false, 7},
      {"1.5", false, 1},
      {"50%", false, 0x50},
      {"G", false, 0},
  };
  for (const auto& c : cases) {
    const HexParse p = ParseHexCell(c.text);
    EXPECT_EQ(p.complete, c.complete) << '"' << c.text << '"';
    // The value is compared only for complete texts, so the numbers listed for incomplete ones are
    // not checked.
    if (c.complete) { EXPECT_EQ(p.value, c.value) << '"' << c.text << '"'; }
  }
}

// One trailing percent sign is dropped without dividing, so "50%" is 50 and sorts among plain
// numbers. Words and prefixes that strtod would take, such as "inf", "nan" and "0x10", are
// refused.
TEST(ReportListRules, NumberCells) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"7.5", 7.5},
      {"50%", 50.0},
      {"-2.25%", -2.25},
      {" 3", 3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"2E-1%", 0.2},
      {"+4", 4.0},
      {"50%%", std::nullopt},
      {"%", std::nullopt},
      {"", std::nullopt},
      {"1.5 ", std::nullopt},
      {"1e", std::nullopt},
      {"abc", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumberCell(c.text), c.value) << '"' << c.text << '"';
}

// Dates become seconds counted from midnight of 1899/12/30. A time alone falls on that day, so
// "12:30" is 12 * 3600 + 30 * 60 = 45000.
TEST(ReportListRules, DateCells) {
  const int64_t day = 86400;
  EXPECT_EQ(ParseDateCell("1899/12/30"), 0);
  EXPECT_EQ(ParseDateCell("1899-12-31"), day);
  EXPECT_EQ(ParseDateCell("12:30"), 12 * 3600 + 30 * 60);
  EXPECT_EQ(ParseDateCell("00:00:01"), 1);
  // 2024 is a leap year, so March 1 follows February 29 directly: 86400 + 36000 = 122400 seconds.
  EXPECT_EQ(*ParseDateCell("2024/03/01 10:00:00") - *ParseDateCell("2024/02/29"), day + 10 * 3600);
  EXPECT_EQ(ParseDateCell(" 2024/1/5 "), ParseDateCell("2024-01-05"));
  // These cover days the calendar lacks, hours and minutes out of range, an hour without minutes,
  // mixed date separators and trailing characters.
  for (const char* bad : {"2023/02/29", "2024/13/01", "2024/01/32", "24:00", "12:60", "2024/01/05 9", "2024/01-05",
                          "12", "", "1.5", "2024/01/05x"}) {
    EXPECT_FALSE(ParseDateCell(bad).has_value()) << bad;
  }
}

// Hexadecimal comes first, then numbers or dates, and text is left when no rule accepts both
// cells. The rule is chosen anew for each pair, so one cell can be read differently against
// different partners: "100" is 256 against "A" but 100 against "7.5".
TEST(ReportListRules, CompareCellsTakesTheFirstRuleBothSatisfy) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"9", "A", -1},   // hexadecimal
      {"A", "10", -1},  // hexadecimal: 10 < 16
      {"10", "9", 1},
      {"FFFFFFFF", "100000000", 0},  // both saturate
      {"-1", "FFFFFFFF", 0},
      {"50%", "7.5", 1},   // numbers
      {"7.5", "100", -1},  // 100 is hexadecimal too, 7.5 is not: numbers
      {"1.5", "A", -1},    // plain text: '1' < 'A'
      {"x", "X", 1},       // case-sensitive text
      {"b", "B", 0},       // ... but both are hexadecimal 0xB
      {"", "", 0},
      {"", "0", -1},  // empty never parses: text
      {"", "abc", -1},
      {"12:30", "9:15", 1},  // times
      {"2024/01/05", "2023/12/31 23:59", 1},
      {"2024/01/05", "12", 1},  // date against number: text, '2' > '1'
      {"1e3", "999", -1},       // hexadecimal wins: 0x1E3 < 0x999, though 1000 > 999
  };
  for (const auto& c : cases) {
    const int r = CompareCells(c.a, c.b);
    // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before the
    // comparison.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

// Each returned index names the row that belongs at that place. For keys 10, 9, A the ascending
// order is 1, 2, 0, which reads as 9, A, 10.
std::vector<std::string> Sorted(const std::vector<std::string>& keys, bool ascending,
                                const std::optional<std::string>& separator = std::nullopt) {
  std::vector<std::string> out;
  for (int i : SortOrderWithSeparators(keys, separator, ascending)) out.push_back(keys[static_cast<size_t>(i)]);
  return out;
}

// An empty cell never parses, so it is compared as text and is smaller than anything else: first
// ascending, last descending. Texts compare by character code, which puts "Banana" before "apple".
TEST(ReportListRules, SortOrderOfEachColumnType) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    V keys;
    bool ascending;
    V expected;
  } cases[] = {
      {"hexadecimal", {"10", "9", "A"}, true, {"9", "A", "10"}},
      {"hexadecimal descending", {"10", "9", "A"}, false, {"10", "A", "9"}},
      {"percentages and numbers", {"50%", "7.5", "100"}, true, {"7.5", "50%", "100"}},
      {"texts", {"pear", "Apple", "apple", "Banana"}, true, {"Apple", "Banana", "apple", "pear"}},
      {"times", {"12:30", "9:15:00", "23:59", "00:01"}, true, {"00:01", "9:15:00", "12:30", "23:59"}},
      {"dates",
       {"2024/01/05", "2023-12-31 08:00", "2024/01/05 00:00:01"},
       true,
       {"2023-12-31 08:00", "2024/01/05", "2024/01/05 00:00:01"}},
      {"empty cells go first", {"3", "", "1", ""}, true, {"", "", "1", "3"}},
      {"empty cells go last descending", {"3", "", "1", ""}, false, {"3", "1", "", ""}},
      {"one row", {"x"}, true, {"x"}},
      {"no rows", {}, true, {}},
      {"equal keys", {"5", "5", "5"}, true, {"5", "5", "5"}},
      // Mixed column: hexadecimal where both parse, numbers, then text.
      {"mixed", {"B", "1.5", "A", "2"}, true, {"1.5", "2", "A", "B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Sorted(c.keys, c.ascending), c.expected) << c.name;
}

TEST(ReportListRules, SeparatorRowsSplitIndependentRuns) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Sorted({"3", "1", "---", "2", "0"}, true, "---"), (V{"1", "3", "---", "0", "2"}));
  EXPECT_EQ(Sorted({"3", "1", "---", "2", "0"}, false, "---"), (V{"3", "1", "---", "2", "0"}));
  // Separators at the start or next to each other enclose empty runs, which must be passed over
  // without moving anything.
  EXPECT_EQ(Sorted({"---", "b", "a", "---", "---", "d", "c"}, true, "---"),
            (V{"---", "a", "b", "---", "---", "c", "d"}));
  // Without a separator text the dashes are just a text.
  EXPECT_EQ(Sorted({"3", "1", "---", "2", "0"}, true), (V{"---", "0", "1", "2", "3"}));
}

TEST(ReportListRules, QuickSortIsTheHoareQuicksortAroundTheMiddle) {
  // Not stable: rows with equal keys change places as Hoare partitioning exchanges them.
  const std::vector<std::string> keys = {"1", "0", "1", "0"};
  // The pivot is the key "0" at index 1. Positions 0 and 3 are exchanged first, giving 3, 1, 2, 0.
  // The right part 2, 0 has equal keys, and both scans stop on them, so they change places too. A
  // stable sort would give 1, 3, 0, 2.
  std::vector<int> order = {0, 1, 2, 3};
  // Both bounds are inclusive, so four entries are passed as 0 and 3.
  QuickSortIndices(order, keys, 0, 3, true);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 0, 2}));
}

// The comparison is not a strict weak ordering on a mixed column; the sort must
// still stay inside its range, keep every row exactly once, and finish.
TEST(ReportListRules, MixedColumnSortIsBoundedAndKeepsEveryRow) {
  // The pool holds real cycles: "50%" < "A" as text, "A" < "10" as hexadecimal (10 < 16), and "10"
  // < "50%" as numbers. No order satisfies all three, so the test cannot expect a particular one.
  const std::vector<std::string> pool = {"10",   "9",  "A",   "1.5",       "50%", "",   "-1", "12:30", "2024/01/05",
                                         "0x1F", "zz", "1e3", "FFFFFFFFF", " 7",  "7 ", "B",  "2.5"};
  // The fixed seed makes every run build the same columns, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> keys(1 + rng() % 60);
    for (auto& k : keys) k = pool[rng() % pool.size()];
    for (bool ascending : {true, false}) {
      auto order = SortOrderWithSeparators(keys, std::string("zz"), ascending);
      // The size has to match before order[i] is read below.
      ASSERT_EQ(order.size(), keys.size());
      for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == "zz") { ASSERT_EQ(order[i], static_cast<int>(i)) << "separator moved"; }
      }
      // Sorting the indices and finding 0, 1, 2 and so on proves that no row was lost or doubled.
      std::sort(order.begin(), order.end());
      for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i));
    }
  }
}

TEST(ReportListRules, LargeSortedAndReversedInputs) {
  std::vector<std::string> keys;
  // The keys run from "20000" down to "1". Longer digit strings are larger in hexadecimal as well,
  // so the input is fully reversed for the comparison that is really used.
  for (int i = 0; i < 20000; ++i) keys.push_back(std::to_string(20000 - i));
  const auto order = SortOrderWithSeparators(keys, std::nullopt, true);
  // Decimal texts read as hexadecimal: the order is by their hexadecimal value.
  for (size_t i = 1; i < order.size(); ++i) {
    ASSERT_LE(ParseHexCell(keys[static_cast<size_t>(order[i - 1])]).value,
              ParseHexCell(keys[static_cast<size_t>(order[i])]).value);
  }
}

// The arguments are the clicked column, the current sort column (-1 for none) and the current
// direction. Only a click on the current column can give descending; otherwise the old direction
// is ignored.
TEST(ReportListRules, HeaderClickOrder) {
  EXPECT_TRUE(NextSortAscending(2, -1, true));  // first click
  EXPECT_FALSE(NextSortAscending(2, 2, true));  // second click on the same column
  EXPECT_TRUE(NextSortAscending(2, 2, false));  // third click
  EXPECT_TRUE(NextSortAscending(3, 2, true));   // another column
  EXPECT_TRUE(NextSortAscending(3, 2, false));
}

// Each given flag must hold, so selected and unselected together match no row. Flags of 0 match
// nothing, and kRowAny matches every row even when combined with a flag the row does not meet.
TEST(ReportListRules, RowStateFlags) {
  struct Case {
    unsigned flags;
    bool selected, checked, focused;
    bool matches;
  } cases[] = {
      {kRowAny, false, false, false, true},
      {0, true, true, true, false},
      {kRowSelected, true, false, false, true},
      {kRowSelected, false, false, false, false},
      {kRowSelected | kRowChecked, true, true, false, true},
      {kRowSelected | kRowChecked, true, false, false, false},
      {kRowUnchecked | kRowUnfocused, false, false, false, true},
      {kRowSelected | kRowUnselected, true, false, false, false},
      {kRowAny | kRowSelected, false, false, false, true},
      {kRowFocused, false, false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RowMatchesStates(c.flags, RowStates(c.selected, c.checked, c.focused)), c.matches)
        << std::hex << c.flags << " sel " << c.selected << " chk " << c.checked << " foc " << c.focused;
  }
}

TEST(ReportListRules, DoubleCellTexts) {
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {
      {1.5, -1, "1.5"},          {2.0, -1, "2"}, {0.0, -1, "0"},   {100.0, -1, "100"},    {-0.25, -1, "-0.25"},
      {1.0 / 3, -1, "0.333333"}, {1.5, 0, "2"},  {1.25, 1, "1.2"}, {3.14159, 3, "3.142"}, {10.0, 2, "10.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCellDouble(c.value, c.precision), c.text) << c.value;
}

// From column 2 on, the pattern repeats every 17 columns: sixteen numbered cells and a gap. Column
// 136 is 134 past the start, 7 * 17 + 15, so row 1 gives 16 + 15. Column 137 falls on the gap.
TEST(ReportListRules, CellTooltipNumbering) {
  struct Case {
    int row, column;
    bool empty;
    std::optional<int> number;
  } cases[] = {
      {-1, 5, true, std::nullopt},
      {0, 0, true, std::nullopt},
      {3, 1, true, std::nullopt},
      {0, 2, false, 0},
      {0, 17, false, 15},
      {0, 18, false, std::nullopt},
      {0, 19, false, 0},
      {2, 20, false, 33},
      {1, 35, false, std::nullopt},
      {1, 136, false, 16 + 15},
      {1, 137, false, std::nullopt},
      {5, 121, false, 80},
  };
  for (const auto& c : cases) {
    const CellTip tip = CellTooltip(c.row, c.column);
    // A gap is not empty but has no number, which sets it apart from the title columns 0 and 1.
    // Both fields must be checked to tell the two cases apart.
    EXPECT_EQ(tip.empty, c.empty) << c.row << "," << c.column;
    EXPECT_EQ(tip.number, c.number) << c.row << "," << c.column;
  }
}

}  // namespace
