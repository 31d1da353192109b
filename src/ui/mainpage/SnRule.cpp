/*
 * Validates a serial-number range against its mask and supplies the text helpers for editing one.
 * CheckSnRule runs its checks in a fixed order and returns at the first failure: lengths, digits
 * after the mask prefix, begin below end, then the date field. Later checks rely on the earlier
 * ones, since the positions taken from the mask are applied to both serials.
 */
#include "ui/mainpage/SnRule.h"

#include <strings.h>
#include <cctype>
#include <cstdio>

#include "engine/FormatText.h"
#include "ui/mainpage/TextSlice.h"

namespace mainpage {

namespace {

// A position past the end of the text counts as a failure, and an empty range passes.
bool DigitsFrom(std::string_view text, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k)
    if (k >= text.size() || !std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  return true;
}

}  // namespace

std::string LeadingDigits(std::string_view text) {
  size_t k = 0;
  while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
  // One "+" is skipped but a "-" is not, so " +0012x" gives "0012" and "-5" gives an empty text.
  if (k < text.size() && text[k] == '+') ++k;
  const size_t start = k;
  while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
  return std::string(text.substr(start, k - start));
}

int CompareDigitStrings(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    const auto p = s.find_first_not_of('0');
    return p == std::string_view::npos ? std::string_view{} : s.substr(p);
  };
  a = strip(a);
  b = strip(b);
  // Without leading zeros the longer text is the larger number: "0099" becomes "99" and sorts
  // below "100". Zeros alone strip to an empty text, so "000" equals "".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

std::string FitToLength(std::string_view text, int n, char pad) {
  std::string out = TextLeft(text, n);
  while (static_cast<int>(out.size()) < n) out.push_back(pad);
  return out;
}

// A mask without "#" is all prefix.
std::string MaskPrefix(std::string_view mask) {
  const auto p = mask.find('#');
  return std::string(p == std::string_view::npos ? mask : mask.substr(0, p));
}

std::string ApplyMaskPrefix(std::string_view mask, std::string_view serial) {
  const std::string prefix = MaskPrefix(mask);
  if (prefix.empty()) return std::string(serial);
  const long rest = static_cast<long>(serial.size()) - static_cast<long>(prefix.size());
  // The result keeps the serial's length when the serial is at least as long as the prefix: prefix
  // "AB" turns "12345678" into "AB345678".
  return prefix + TextRight(serial, rest);
}

std::string SnDatePreview(int type, int year, int month, int day) {
  char buf[32] = {};
  switch (type) {
    case 0: std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day); break;
    case 1: std::snprintf(buf, sizeof buf, "%02d%02d%02d", year - 2000, month, day); break;
    // The year is its last digit and the month one hex digit: 5 November 2024 gives "4B05". The
    // mask with 15 keeps the index inside the 16 characters.
    case 2: std::snprintf(buf, sizeof buf, "%d%c%02d", year % 10, "0123456789ABCDEF"[month & 15], day); break;
    case 3: std::snprintf(buf, sizeof buf, "%04d%02d", year, month); break;
    case 4: std::snprintf(buf, sizeof buf, "%02d%02d", year - 2000, month); break;
    default: break;
  }
  return buf;
}

SnRuleCheck CheckSnRule(const SnRuleInput& in) {
  SnRuleCheck r;
  const size_t n = static_cast<size_t>(in.length);
  if (in.begin.size() != n) return {"Start Length error!", {}};
  if (in.end.size() != n) return {"End Length error!", {}};
  if (in.mask.size() != n) return {"Mask Length error!", {}};

  const std::string mask = TrimText(std::string(in.mask));
  const size_t L = mask.size();
  const size_t i = MaskPrefix(mask).size();
  if (!DigitsFrom(in.begin, i, L)) return {"Start SN error!", {}};
  if (!DigitsFrom(in.end, i, L)) return {"End SN error!", {}};

  // Whole values first (only when the prefix is short), then the tails. Compared
  // as digit texts, so 20-digit serials keep every digit.
  std::string B, E, b, e;
  // Letters at the front make B and E empty, so they compare equal and the tails decide:
  // "AB0000000001" to "AB0000000100" passes on 1 < 100. With a prefix of 10 or more, B and E stay
  // empty and only the tails count.
  if (i < 10) {
    B = LeadingDigits(in.begin);
    E = LeadingDigits(in.end);
    b = LeadingDigits(TextRight(in.begin, static_cast<long>(L - i)));
    e = LeadingDigits(TextRight(in.end, static_cast<long>(L - i)));
  } else {
    b = LeadingDigits(TextRight(in.begin, static_cast<long>(in.begin.size()) - static_cast<long>(i)));
    e = LeadingDigits(TextRight(in.end, static_cast<long>(in.end.size()) - static_cast<long>(i)));
  }
  const int whole = CompareDigitStrings(B, E);
  // Begin must be strictly below end, so a range of one serial is refused.
  if (!(whole < 0 || (whole == 0 && CompareDigitStrings(b, e) < 0))) return {"End SN error!", {}};

  if (in.addDate && !in.useBarCode) {
    int pos = in.datePosition;
    if (std::sscanf(in.datePosText.c_str(), "%d", &pos) != 1) pos = in.datePosition;
    r.datePosition = pos;
    if (pos > 10) return {"Date Pos error!", r.datePosition};
    // This also catches -1, no entry selected, before the type indexes the format table.
    if (in.dateType < 0 || in.dateType >= kSnDateFormatCount) return {"Date type error!", r.datePosition};
    const SnDateFormat& f = kSnDateFormats[in.dateType];
    // The position counts from 1. Mask "ABYYMMDD#####" with type 1 and position 3 yields "YYMMDD",
    // which matches in any letter case.
    const std::string part = TextMid(mask, pos - 1, f.length);
    if (part.size() != std::string_view(f.name).size() || ::strcasecmp(part.c_str(), f.name) != 0)
      return {"Date Pos or Type Error!", r.datePosition};
    // At least five characters must follow the date: position 3 with a 6-character date needs a
    // length of 3 + 6 + 4 = 13.
    if (static_cast<int>(n) < pos + f.length + 4) return {"Total Length error!", r.datePosition};
  }
  return r;
}

}  // namespace mainpage
