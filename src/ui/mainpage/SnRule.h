// The serial-number rule as the SN Setting dialog edits it: the checks run on OK
// (first failing check gives its message), and the field adjustments done while
// the operator types (length change, mask prefix copied into both serials).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mainpage {

// Date formats of the date combo, by index.
struct SnDateFormat {
  const char* name;
  int length;
};
inline constexpr SnDateFormat kSnDateFormats[] = {
    {"YYYYMMDD", 8}, {"YYMMDD", 6}, {"YMDD", 4}, {"YYYYMM", 6}, {"YYMM", 4}};
inline constexpr int kSnDateFormatCount = 5;

struct SnRuleInput {
  int length = 20;  // selected length (12 to 20)
  std::string begin, end, mask;
  bool addDate = false;
  bool useBarCode = false;
  std::string datePosText;  // text of the date position edit
  int dateType = 0;         // selected date combo entry, -1 for none
  int datePosition = 1;     // current value, kept when the edit holds no number
};

struct SnRuleCheck {
  std::string error;                // empty: accepted
  std::optional<int> datePosition;  // the date position as read on OK (date checks only)
};

SnRuleCheck CheckSnRule(const SnRuleInput& in);

// Order of two decimal digit texts by value, exactly for any length: leading zeros
// stripped, then length, then text. Returns <0, 0, >0.
int CompareDigitStrings(std::string_view a, std::string_view b);

// The leading run of decimal digits of a text (what a number conversion would read
// as the whole part; empty gives the value 0).
std::string LeadingDigits(std::string_view text);

// Cut to n characters or pad with `pad` up to n.
std::string FitToLength(std::string_view text, int n, char pad);

// Characters of the mask before its first "#".
std::string MaskPrefix(std::string_view mask);

// The mask's fixed characters replace the first characters of a serial.
std::string ApplyMaskPrefix(std::string_view mask, std::string_view serial);

// Today's date code in one of the formats (year, month 1-12, day).
std::string SnDatePreview(int type, int year, int month, int day);

}  // namespace mainpage
