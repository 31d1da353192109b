// Tester firmware version texts. The engine shows a version as "%d.%02x" of the
// major (decimal) and minor (hexadecimal) bytes that the tester reports, e.g.
// "3.08", "1.33", "10.00". Versions are compared as numbers: the minor part is
// read back as hexadecimal, as printed.
#pragma once

#include <string>

struct TesterFwVersion {
  int major = 0;
  int minor = 0;
};

std::string FormatTesterFwVersion(int major, int minor);

// Reads "major.minor" (blanks around it ignored). Missing or unreadable parts read 0.
TesterFwVersion ParseTesterFwVersion(const std::string& text);

// < 0, 0, > 0 as a is older than, equal to, newer than b.
int CompareTesterFwVersions(const TesterFwVersion& a, const TesterFwVersion& b);

// Tester firmware that reports the USB generation, SATA generation and SATA
// power-on bytes of its page: major and minor both at least 3.
bool TesterFwReportsPageInfo(const std::string& text);
