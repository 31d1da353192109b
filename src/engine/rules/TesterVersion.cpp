/*
 * Formats, parses and compares tester firmware versions, with the minor part in hexadecimal both
 * ways. Comparison works on the parsed numbers, so "10.00" is newer than "3.08".
 */
#include "engine/rules/TesterVersion.h"

#include <cctype>

#include "engine/FormatText.h"

std::string FormatTesterFwVersion(int major, int minor) { return FormatText("%d.%02x", major, minor); }

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TesterFwVersion ParseTesterFwVersion(const std::string& text) {
  std::string t = TrimText(text);
  TesterFwVersion v;
  size_t i = 0;
  // The bound stops reading after at most six significant digits, which keeps `major` from
  // overflowing.
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && v.major < 100000) {
    v.major = v.major * 10 + (t[i] - '0');
    ++i;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    int digits = 0;
    while (i < t.size() && HexValue(t[i]) >= 0 && digits < 4) {
      // "1.33" gives minor 51, the value FormatTesterFwVersion prints as "33". Four digits at most
      // keep it within 0xFFFF.
      v.minor = v.minor * 16 + HexValue(t[i]);
      ++i;
      ++digits;
    }
  }
  return v;
}

int CompareTesterFwVersions(const TesterFwVersion& a, const TesterFwVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  return 0;
}

bool TesterFwReportsPageInfo(const std::string& text) {
  TesterFwVersion v = ParseTesterFwVersion(text);
  return v.major >= 3 && v.minor >= 3;
}
