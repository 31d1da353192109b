// The total capacity text: units, rounding to the nominal size, and the text shown.
#include <gtest/gtest.h>

#include "ui/settings/CapacityText.h"

using namespace settings;

TEST(CapacityText, ParseAndRound) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t mb;
    uint32_t rounded;
  } cases[] = {
      {"128GB", true, 131072, 131072},
      {"1000MB", true, 1000, 1024},  // above 820: 0 GB and 1000 MB left, more than 819.2
      {"500MB", true, 500, 512},
      {"300MB", true, 300, 256},
      {"700MB", true, 700, 700},  // no power of two within 20 percent
      {"820MB", true, 820, 1024},
      {"9MB", true, 9, 8},
      {"10MB", true, 10, 10},  // 9.6 < 10 < 12.8: between the windows of 8 and 16
      {"2TB", true, 2097152, 2097152},
      {" 256 GB", true, 262144, 262144},
      {"1843MB", true, 1843, 1024},          // 1 GB and 819 MB: not above 819.2
      {"1844MB", true, 1844, 2048},          // 1 GB and 820 MB: rounded up
      {"1843.1GB", true, 1887232, 1887232},  // the number stops at the point
      {"1GBTB", true, 1024, 1024},           // GB is looked for first
      {"1TBMB", true, 1048576, 1048576},
      {"128", false, 0, 0},    // no unit
      {"128gb", false, 0, 0},  // units are upper case
      {"", false, 0, 0},
      {"3000TB", false, 0, 0},  // does not fit
  };
  for (const Case& c : cases) {
    const CapacityParse parse = ParseTotalCapacity(c.text);
    EXPECT_EQ(parse.ok, c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(parse.error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(parse.mb, c.mb) << c.text;
    EXPECT_EQ(RoundTotalCapacity(parse.mb), c.rounded) << c.text;
  }
  EXPECT_EQ(ParseTotalCapacity("128").error, "The value Unit of Total Capacity must be MB/GB/TB.");
}

TEST(CapacityText, ShownInTheLargestWholeUnit) {
  EXPECT_EQ(FormatCapacity(2097152), "2TB");
  EXPECT_EQ(FormatCapacity(262144), "256GB");
  EXPECT_EQ(FormatCapacity(1572864), "1536GB");  // 1.5 TB is not cut to 1TB
  EXPECT_EQ(FormatCapacity(700), "700MB");
  EXPECT_EQ(FormatCapacity(0), "0MB");
  for (uint32_t mb : {2097152u, 262144u, 1572864u, 700u, 1000u}) {
    EXPECT_EQ(ParseTotalCapacity(FormatCapacity(mb)).mb, mb);
  }
}
