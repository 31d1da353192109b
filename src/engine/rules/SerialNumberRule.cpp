/*
 * Builds, counts and checks serial numbers made of a prefix and a decimal counter. The mask gives
 * the prefix, a date code may be put into it, and the end of a base text fills the remaining
 * length as the counter. Counting compares the counter with the end text at the counter's own
 * width, wraps to zeros on equality and otherwise adds one. A separate check tells why a number
 * may not go out, and the bar-code functions pad and screen scanned texts. The functions share no
 * state, so the caller keeps the last number, the used-up mark and the record.
 */
#include "engine/rules/SerialNumberRule.h"

#include <cstdint>
#include <string_view>

#include "device/layouts/IdentifyLayout.h"
#include "engine/FormatText.h"

namespace serial {

namespace {

// One above the largest low half: a low half that reaches it becomes 0 and carries 1 into the high
// half.
constexpr uint64_t kLowModulus = 10'000'000'000ull;  // ten digits
constexpr size_t kLowDigits = 10;

// Value of the leading decimal digits (at most ten are ever handed in).
uint64_t LeadingDigits(const std::string& text) {
  // Reading stops at the first character that is no digit, so "12A4" gives 12 and a text without a
  // leading digit gives 0.
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

std::string LastChars(const std::string& text, size_t n) {
  return text.size() <= n ? text : text.substr(text.size() - n);
}

struct Counter {
  uint64_t high = 0;
  uint64_t low = 0;
};

// The last `width` characters of `text` as a counter of that width.
Counter ReadCounter(const std::string& text, size_t width) {
  // Longer text loses its front, so the default end reads as 9999 for a four-digit counter. The
  // twelve-digit "019999999999" splits into high 1 and low 9999999999.
  std::string digits = LastChars(text, width);
  Counter c;
  if (width <= kLowDigits) {
    c.low = LeadingDigits(digits);
  } else {
    c.low = LeadingDigits(LastChars(digits, kLowDigits));
    size_t highLen = digits.size() > kLowDigits ? digits.size() - kLowDigits : 0;
    c.high = LeadingDigits(digits.substr(0, highLen));
  }
  return c;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so the loop ends even if that text contained the
  // placeholder.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string MaskPrefix(const std::string& mask, int length) {
  std::string prefix;
  // The signed compare makes a length of 0 or less give an empty prefix.
  for (size_t i = 0; i < mask.size() && static_cast<int>(i) < length; ++i) {
    if (mask[i] == '#') break;
    prefix.push_back(mask[i]);
  }
  return prefix;
}

std::string ApplyDateCode(std::string prefix, int dateType, const plat::CalendarTime& t) {
  // Type 2 writes the month as one character: 2025-11-07 becomes "5B07". A month outside 0 to 15
  // is written as '0'.
  static const char kMonthDigit[] = "0123456789ABCDEF";
  switch (dateType) {
    case 0: ReplaceAll(prefix, "YYYYMMDD", FormatText("%04d%02d%02d", t.year, t.month, t.day)); break;
    case 1: ReplaceAll(prefix, "YYMMDD", FormatText("%02d%02d%02d", t.year - 2000, t.month, t.day)); break;
    case 2:
      ReplaceAll(prefix, "YMDD",
                 FormatText("%d%c%02d", t.year % 10, kMonthDigit[(t.month >= 0 && t.month < 16) ? t.month : 0], t.day));
      break;
    case 3: ReplaceAll(prefix, "YYYYMM", FormatText("%04d%02d", t.year, t.month)); break;
    case 4: ReplaceAll(prefix, "YYMM", FormatText("%d%02d", t.year - 2000, t.month)); break;
    default: break;
  }
  return prefix;
}

std::string ComposeSerial(const std::string& prefix, const std::string& base, int length) {
  int width = length - static_cast<int>(prefix.size());
  // With no room for a counter the prefix comes back whole, even when it is longer than `length`.
  if (width <= 0) return prefix;
  // Prefix "AB", length 6 and the default base leave a width of 4 and give "AB0001".
  std::string counter = LastChars(base, static_cast<size_t>(width));
  if (counter.size() < static_cast<size_t>(width)) counter.insert(0, width - counter.size(), '0');
  return prefix + counter;
}

bool CounterAtEnd(const std::string& counter, const std::string& endText) {
  const size_t width = counter.size();
  if (width == 0) return false;
  const Counter now = ReadCounter(counter, width);
  const Counter end = ReadCounter(endText, width);
  // This must stay the same test as the wrap in NextCounter, or the two would disagree on which
  // number is the last.
  return now.high == end.high && now.low == end.low;
}

bool RuleUsedUp(const std::string& lastSn, const std::string& usedUpMark) {
  return !usedUpMark.empty() && lastSn == usedUpMark;
}

std::string ResumeAfterRaisedEnd(const std::string& lastOut, const std::string& prefix, int length,
                                 const std::string& endText) {
  const int width = length - static_cast<int>(prefix.size());
  if (lastOut.empty() || width <= 0) return {};
  std::string counter = LastChars(lastOut, static_cast<size_t>(width));
  if (counter.size() < static_cast<size_t>(width)) counter.insert(0, width - counter.size(), '0');
  const Counter out = ReadCounter(counter, counter.size());
  const Counter end = ReadCounter(endText, counter.size());
  // NextCounter wraps only on equality and would count on past a lower end, so the end must be
  // strictly above first. Last "AB0099" under prefix "AB", length 6 and end "0199" resumes at
  // "AB0100".
  const bool endAbove = end.high > out.high || (end.high == out.high && end.low > out.low);
  return endAbove ? prefix + NextCounter(counter, endText) : std::string();
}

std::string NextCounter(const std::string& counter, const std::string& endText) {
  const size_t width = counter.size();
  if (width == 0) return counter;
  Counter now = ReadCounter(counter, width);
  Counter end = ReadCounter(endText, width);
  if (now.high == end.high && now.low == end.low) return std::string(width, '0');

  Counter next = now;
  next.low += 1;
  // Twelve digits "019999999999" carry to "020000000000". Counters of ten digits or fewer have no
  // high half; their overflow is cut off at the return.
  if (width > kLowDigits && next.low >= kLowModulus) {
    next.low = 0;
    next.high += 1;
  }
  // Below a non-zero high half the low half needs all ten digits, or its leading zeros would
  // vanish from the middle of the number.
  std::string text = next.high == 0 ? FormatText("%llu", static_cast<unsigned long long>(next.low))
                                    : FormatText("%llu%010llu", static_cast<unsigned long long>(next.high),
                                                 static_cast<unsigned long long>(next.low));
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  // A three-digit "999" whose end is another value prints as "1000" and is cut to "000".
  return LastChars(text, width);
}

std::string NextSerial(const std::string& serial, size_t prefixLength, const std::string& endText) {
  if (prefixLength >= serial.size()) return serial;
  return serial.substr(0, prefixLength) + NextCounter(serial.substr(prefixLength), endText);
}

std::string DrawRefusal(const std::string& serial, size_t prefixLength, const std::string& endText,
                        const std::string& recordedNext) {
  if (prefixLength >= serial.size()) return {};  // no counter: nothing is counted
  const std::string counter = serial.substr(prefixLength);
  const auto isNumber = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  // Both texts must be pure digits before they are compared, because text order matches number
  // order only then.
  if (!isNumber(counter))
    return FormatText("its counter %s (serial number %s) is no number", counter.c_str(), serial.c_str());
  // A short end is padded to the counter's width: end "99" becomes "0099", so counter "0100" is
  // refused.
  std::string end = LastChars(endText, counter.size());
  if (end.size() < counter.size()) end.insert(0, counter.size() - end.size(), '0');
  if (!isNumber(end)) return FormatText("its SerialNumEnd %s is no number", endText.c_str());
  // Digit texts of one width compare as their numbers do.
  if (counter > end)
    return FormatText("serial number %s lies past the rule's end (SerialNumEnd %s)", serial.c_str(), endText.c_str());
  // A record with another length or prefix says nothing about this counter and is passed over.
  // With "AB0007" recorded, "AB0005" is refused while "AB0007" itself may go out.
  if (recordedNext.size() == serial.size() && recordedNext.compare(0, prefixLength, serial, 0, prefixLength) == 0) {
    const std::string recorded = recordedNext.substr(prefixLength);
    if (isNumber(recorded) && counter < recorded)
      return FormatText("serial number %s was handed out already: the serial record goes on at %s", serial.c_str(),
                        recordedNext.c_str());
  }
  return {};
}

std::string NextEightDigitCounter(const std::string& counter) {
  uint64_t n = LeadingDigits(LastChars(counter, 8));
  if (n >= 99'999'999ull) return "00000000";
  return FormatText("%08llu", static_cast<unsigned long long>(n + 1));
}

std::string BarCodeSerial(const std::string& text) {
  std::string serial = identify::Trimmed(text);
  // Returned before the padding, which would turn a missing serial into twelve zeros.
  if (serial.empty()) return serial;
  if (serial.size() < kBarCodePadTo) serial.insert(0, kBarCodePadTo - serial.size(), '0');
  return serial;
}

std::string BarCodeSerialBadCharacter(const std::string& serial) {
  static constexpr std::string_view kRefused = ",=\"'\\/:*?<>|";
  for (const char c : serial) {
    // Without the unsigned value, a byte such as 0xE9 could be negative and miss the upper range
    // test.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') return "TAB";
    if (byte < 0x20 || byte >= 0x7F) return FormatText("0x%02X", byte);
    if (kRefused.find(c) != std::string_view::npos) return std::string("'") + c + "'";
  }
  return {};
}

}  // namespace serial
