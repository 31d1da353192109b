// The entries of the flash database: numbers below TotalCount whose section exists.
#include <gtest/gtest.h>

#include <vector>

#include "engine/formats/FlashDatabase.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

namespace {

TEST(FlashDatabase, EntriesBelowTheCountThatExist) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  struct Case {
    const char* file;
    int first;
    std::vector<int> entries;
  } cases[] = {
      {"[General Info]\r\nTotalCount=3\r\n[Flh_0]\r\n[Flh_1]\r\n[Flh_2]\r\n[Flh_3]\r\n", 0, {0, 1, 2}},
      {"[General Info]\r\nTotalCount=3\r\n[Flh_0]\r\n[Flh_1]\r\n[Flh_2]\r\n", 1, {1, 2}},
      // A gap skips only the missing number; the count, not the number of sections, bounds.
      {"[General Info]\r\nTotalCount=6\r\n[Flh_0]\r\n[Flh_5]\r\n[FLH_2]\r\n", 0, {0, 2, 5}},
      // A count far beyond the file costs nothing.
      {"[General Info]\r\nTotalCount=2000000000\r\n[Flh_7]\r\n", 0, {7}},
      // Only "Flh_<n>" names count: no sign, no leading zero, no other text.
      {"[General Info]\r\nTotalCount=9\r\n[Flh_01]\r\n[Flh_+2]\r\n[Flh_3x]\r\n[Flh_]\r\n[Other_4]\r\n[Flh_8]\r\n",
       0,
       {8}},
      {"[General Info]\r\nTotalCount=0\r\n[Flh_0]\r\n", 0, {}},
      {"[Flh_0]\r\n", 0, {}},
  };
  for (const Case& c : cases) {
    dir.write("FlashInfo.ini", c.file);
    plat::InvalidateProfileCache();
    EXPECT_EQ(FlashDatabaseEntries(".\\FlashInfo.ini", c.first), c.entries) << c.file;
  }
  EXPECT_TRUE(FlashDatabaseEntries(".\\Missing.ini", 0).empty());
}

}  // namespace
