/*
 * Holds the window-free logic of the report grid: reading column specifications, sensing what kind
 * of value a cell holds, sorting, row state matching, number formatting and tooltip numbers. A
 * sort runs from SortOrderWithSeparators through QuickSortIndices to CompareCells, which tries the
 * hex, number and date parsers in turn before comparing text. Sorting permutes a list of row
 * indices and leaves the cell texts alone. Numbers are read and written in the "C" locale, so the
 * user's locale does not change them.
 */
#include "ui/controls/ReportListRules.h"

#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ctl {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pieces between `sep`, empty ones skipped.
std::vector<std::string> Tokens(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= text.size()) {
    size_t at = text.find(sep, from);
    if (at == std::string::npos) at = text.size();
    if (at > from) out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  return out;
}

// The runtime's decimal integer reading: blanks, sign, digits; 0 when none.
int AtoI(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + (text[i++] - '0');
    // Pinning the value one above the largest int stops it growing with further digits, yet still
    // lets a negative number reach the smallest int. The positive case is cut back below.
    if (value > 0x7FFFFFFFLL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
  return static_cast<int>(value);
}

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Counts days from 1970-01-01, which gives 0. Years are taken to start in March, so the leap day
// falls at the end, and 400-year eras of 146097 days make the arithmetic exact. Dates before 1970
// come out negative.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Reads 1..maxDigits digits at `i`.
bool ReadNumber(const std::string& s, size_t& i, int maxDigits, int& out) {
  int n = 0;
  out = 0;
  while (i < s.size() && IsDigit(s[i]) && n < maxDigits) {
    out = out * 10 + (s[i++] - '0');
    ++n;
  }
  return n > 0 && !(i < s.size() && IsDigit(s[i]));
}

// Minutes are required and seconds optional: "9:05" gives 32700.
bool ReadTime(const std::string& s, size_t& i, int& seconds) {
  int h = 0, m = 0, sec = 0;
  if (!ReadNumber(s, i, 2, h) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!ReadNumber(s, i, 2, m)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!ReadNumber(s, i, 2, sec)) return false;
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  seconds = h * 3600 + m * 60 + sec;
  return true;
}

bool ReadDate(const std::string& s, size_t& i, int64_t& days) {
  int y = 0, m = 0, d = 0;
  if (!ReadNumber(s, i, 4, y) || y < 100 || i >= s.size()) return false;
  const char sep = s[i];
  if (sep != '/' && sep != '-') return false;
  ++i;
  if (!ReadNumber(s, i, 2, m) || i >= s.size() || s[i] != sep) return false;
  ++i;
  if (!ReadNumber(s, i, 2, d)) return false;
  // The month is checked first because DaysInMonth indexes its table with it.
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  return true;
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// "Name,120,2;Size" gives a right-aligned column of width 120 and one with the default width and
// format. Empty fields are skipped, not counted, so in "Name,,2" the 2 is read as the width.
std::vector<ColumnSpec> ParseColumnSpec(const std::string& spec) {
  std::vector<ColumnSpec> columns;
  for (const auto& piece : Tokens(spec, ';')) {
    const auto parts = Tokens(piece, ',');
    if (parts.empty()) continue;
    ColumnSpec column;
    column.name = parts[0];
    if (parts.size() > 1) column.width = AtoI(parts[1]);
    if (parts.size() > 2) {
      const int format = AtoI(parts[2]);
      column.format = format == 1 ? kAlignCenter : format == 2 ? kAlignRight : kAlignLeft;
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

// Reads the text as a 32-bit hex value, with or without 0x; `complete` tells whether all of it was
// used. Plain digits qualify too, so "10" is 16. A minus sign wraps, making "-1" 0xFFFFFFFF, and
// larger values stick at 0xFFFFFFFF whatever the sign.
HexParse ParseHexCell(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      HexDigit(text[i + 2]) >= 0) {
    i += 2;
  }
  uint64_t value = 0;
  bool overflow = false;
  size_t digits = 0;
  for (int d; i < text.size() && (d = HexDigit(text[i])) >= 0; ++i, ++digits) {
    value = value * 16 + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  HexParse result;
  result.complete = digits > 0 && i == text.size();
  if (overflow) {
    result.value = 0xFFFFFFFFu;
  } else {
    const auto v = static_cast<uint32_t>(value);
    result.value = negative ? 0u - v : v;
  }
  return result;
}

// The syntax is checked by hand before strtod_l sees the text, so words such as "inf" or "nan" are
// refused. A trailing percent sign is accepted and dropped: "50%" equals "50". Trailing blanks
// make the cell no number.
std::optional<double> ParseNumberCell(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissaDigits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++mantissaDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent counts only when digits follow it; otherwise `i` stays on the "e" and the end
    // check refuses the text.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  const size_t end = i;
  if (i < text.size() && text[i] == '%') ++i;
  if (i != text.size()) return std::nullopt;
  const std::string number = text.substr(start, end - start);
  return strtod_l(number.c_str(), nullptr, CLocale());
}

// Returns seconds since 1899-12-30, the day used for a time without a date. "00:01" gives 60 and
// "1900-01-01 00:01" gives 172860.
std::optional<int64_t> ParseDateCell(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size()) return std::nullopt;
  int64_t days = DaysFromCivil(1899, 12, 30);
  int seconds = 0;
  size_t probe = i;
  if (int64_t d = 0; ReadDate(text, probe, d)) {
    days = d;
    i = probe;
    if (i < text.size() && text[i] == ' ') {
      size_t t = i;
      while (t < text.size() && text[t] == ' ') ++t;
      if (t < text.size() && IsDigit(text[t])) {
        if (!ReadTime(text, t, seconds)) return std::nullopt;
        i = t;
      }
    }
  } else {
    // ReadDate may have moved `probe` before failing, so the time is read from the start again.
    probe = i;
    if (!ReadTime(text, probe, seconds)) return std::nullopt;
    i = probe;
  }
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  return (days - DaysFromCivil(1899, 12, 30)) * 86400 + seconds;
}

// A reading counts only if both cells allow it: "10" against "2.5" fails as hex and is compared as
// numbers. Mixed kinds can therefore form a cycle: "1e3" is below "500" as hex, "500" below
// "600.5" and "600.5" below "1e3" as numbers. Sorting code must not rely on a consistent order.
int CompareCells(const std::string& a, const std::string& b) {
  const HexParse ha = ParseHexCell(a);
  if (ha.complete) {
    const HexParse hb = ParseHexCell(b);
    if (hb.complete) return Order(ha.value, hb.value);
  }
  if (const auto na = ParseNumberCell(a)) {
    if (const auto nb = ParseNumberCell(b)) return Order(*na, *nb);
  }
  if (const auto da = ParseDateCell(a)) {
    if (const auto db = ParseDateCell(b)) return Order(*da, *db);
  }
  const int c = std::strcmp(a.c_str(), b.c_str());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void QuickSortIndices(std::vector<int>& order, const std::vector<std::string>& keys, int first, int last,
                      bool ascending) {
  // Loop on the larger part and recurse into the smaller one: the depth stays
  // below log2 of the range whatever the comparison does.
  int lo = first;
  int hi = last;
  while (lo < hi) {
    const std::string pivot = keys[static_cast<size_t>(order[static_cast<size_t>((lo + hi) / 2)])];
    auto key = [&](int at) -> const std::string& { return keys[static_cast<size_t>(order[static_cast<size_t>(at)])]; };
    auto before = [&](int at) {
      const int c = CompareCells(key(at), pivot);
      return ascending ? c < 0 : c > 0;
    };
    auto after = [&](int at) {
      const int c = CompareCells(key(at), pivot);
      return ascending ? c > 0 : c < 0;
    };
    int i = lo;
    int j = hi;
    // The checks against `hi` and `lo` keep both scans inside the range even when the comparison
    // is inconsistent. Both scans stop at cells equal to the pivot and may swap them, so equal
    // rows can change their relative order.
    do {
      while (i < hi && before(i)) ++i;
      while (j > lo && after(j)) --j;
      if (i <= j) {
        if (i != j) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QuickSortIndices(order, keys, lo, j, ascending);
      lo = i;
    } else {
      if (i < hi) QuickSortIndices(order, keys, i, hi, ascending);
      hi = j;
    }
  }
}

// Returns, for each new position, the old row that belongs there. Separator rows keep their place:
// with "-" as separator, the keys 3, 1, -, 2, 0 sorted ascending give 1, 0, 2, 4, 3.
std::vector<int> SortOrderWithSeparators(const std::vector<std::string>& keys,
                                         const std::optional<std::string>& separator, bool ascending) {
  const int count = static_cast<int>(keys.size());
  std::vector<int> order(keys.size());
  for (int r = 0; r < count; ++r) order[static_cast<size_t>(r)] = r;
  int runStart = 0;
  for (int r = 0; r <= count; ++r) {
    // The position past the last row closes the final run; testing it first avoids reading beyond
    // the keys.
    const bool boundary = r == count || (separator && keys[static_cast<size_t>(r)] == *separator);
    if (!boundary) continue;
    if (runStart < r - 1) QuickSortIndices(order, keys, runStart, r - 1, ascending);
    runStart = r + 1;
  }
  return order;
}

bool NextSortAscending(int clickedColumn, int sortColumn, bool sortAscending) {
  // A newly clicked column starts ascending; clicking the sorted one again flips its direction.
  return clickedColumn != sortColumn || !sortAscending;
}

unsigned RowStates(bool selected, bool checked, bool focused) {
  return (selected ? kRowSelected : kRowUnselected) | (checked ? kRowChecked : kRowUnchecked) |
         (focused ? kRowFocused : kRowUnfocused);
}

bool RowMatchesStates(unsigned flags, unsigned rowStates) {
  // All asked states must hold together. Zero flags match no row, while kRowAny matches whatever
  // else is set.
  return flags != 0 && ((flags & kRowAny) != 0 || (flags & rowStates) == flags);
}

std::string FormatCellDouble(double value, int precision) {
  // The tool's numbers always use a point, whatever locale the GUI installed.
  const locale_t previous = uselocale(CLocale());
  char buffer[512];
  if (precision < 0) {
    std::snprintf(buffer, sizeof buffer, "%f", value);
    // "%f" writes a point for finite values, so trimming zeros stops there: 2.500000 becomes "2.5"
    // and 100.000000 becomes "100".
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    uselocale(previous);
    return text;
  }
  std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
  uselocale(previous);
  return buffer;
}

CellTip CellTooltip(int row, int column) {
  CellTip tip;
  if (row < 0 || column < 2) {
    tip.empty = true;
    return tip;
  }
  // From column 2 on, columns form groups of 17: sixteen numbered ones and one without a number.
  // Row 3, column 20 is position 1 of the second group and gives 3 * 16 + 1 = 49; column 18 gets
  // none.
  if (column <= 136 && (column - 2) % 17 != 16) tip.number = row * 16 + (column - 2) % 17;
  return tip;
}

}  // namespace ctl
