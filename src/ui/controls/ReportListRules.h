// The rules of the report list that need no window: the column specification
// text, the type-sensing cell comparison and the quicksort built on it, row-state
// flags, typed cell texts and the cell tooltip numbering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

// ----- Columns -----

enum ColumnFormat : int { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

struct ColumnSpec {
  std::string name;
  int width = 100;
  int format = kAlignLeft;
  bool operator==(const ColumnSpec&) const = default;
};

// "Name,150;Size,80,2;;State": pieces separated by ";", each a name optionally
// followed by "," width and "," format (1 centred, 2 right, anything else left).
// Empty pieces are skipped at both levels; width defaults to 100.
std::vector<ColumnSpec> ParseColumnSpec(const std::string& spec);

// ----- Cell comparison -----

// The 32-bit string-to-unsigned conversion with base 16: leading blanks, a sign,
// an optional 0x prefix; a value above 0xFFFFFFFF saturates at 0xFFFFFFFF; a minus
// sign negates modulo 2^32. `complete` when at least one digit was read and nothing
// follows the number.
struct HexParse {
  bool complete = false;
  uint32_t value = 0;
};
HexParse ParseHexCell(const std::string& text);

// A decimal floating-point number (leading blanks, sign, digits with an optional
// fraction and exponent) followed by at most one "%" and nothing else.
std::optional<double> ParseNumberCell(const std::string& text);

// A date and time, "YYYY/MM/DD", "YYYY-MM-DD", either followed by a blank and
// "HH:MM" or "HH:MM:SS", or the time alone (on day 0). Leading and trailing blanks
// allowed. The value is seconds from 1899-12-30 00:00:00.
std::optional<int64_t> ParseDateCell(const std::string& text);

// Negative, zero or positive. The first rule both texts satisfy decides: both
// hexadecimal, both numbers, both dates, else byte by byte.
int CompareCells(const std::string& a, const std::string& b);

// The order of `keys` (indices into it) after sorting the index range
// [first, last] with the list's quicksort (Hoare partitioning around the middle
// element, not stable). The comparison is not a strict weak ordering for mixed
// columns, so every scan is kept inside its range and the recursion depth is
// bounded by sorting the smaller part first.
void QuickSortIndices(std::vector<int>& order, const std::vector<std::string>& keys, int first, int last,
                      bool ascending);

// The whole sort of a column: rows whose key equals `separator` (when given) keep
// their places and split the rows into runs that are sorted one by one.
std::vector<int> SortOrderWithSeparators(const std::vector<std::string>& keys,
                                         const std::optional<std::string>& separator, bool ascending);

// Header click: ascending unless the column is the current sort column and the
// current order is ascending.
bool NextSortAscending(int clickedColumn, int sortColumn, bool sortAscending);

// ----- Row states -----

enum RowState : unsigned {
  kRowAny = 0x01,
  kRowSelected = 0x02,
  kRowUnselected = 0x04,
  kRowChecked = 0x08,
  kRowUnchecked = 0x10,
  kRowFocused = 0x20,
  kRowUnfocused = 0x40,
};

unsigned RowStates(bool selected, bool checked, bool focused);
// Non-zero flags that hold the any flag or are all among the row's states.
bool RowMatchesStates(unsigned flags, unsigned rowStates);

enum CheckboxMode : int { kCheckNone = 0, kCheckNormal = 1, kCheckSingle = 2, kCheckDisabled = 3 };

// ----- Typed cell texts -----

// precision < 0: "%f" with trailing zeros and then trailing points cut; else "%.<precision>f".
std::string FormatCellDouble(double value, int precision);

// ----- Cell tooltip -----

// The tooltip of cell (row, column): nothing (empty text) for no row or a column
// below 2; the number row * 16 + ((column - 2) mod 17) for the columns of the eight
// groups 2-17, 19-34, ..., 121-136; the cell text elsewhere (nullopt here).
struct CellTip {
  bool empty = false;
  std::optional<int> number;
};
CellTip CellTooltip(int row, int column);

}  // namespace ctl
