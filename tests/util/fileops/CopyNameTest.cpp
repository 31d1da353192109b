// The names a copy takes when its destination is taken.
#include <gtest/gtest.h>

#include "util/fileops/CopyName.h"

namespace {

TEST(CopyNameTest, OnlyTheCopyPrefixesAtTheStartCount) {
  struct Case {
    const char* path;
    const char* copy;
  } cases[] = {
      {"/d/a.txt", "/d/Copy of a.txt"},
      {"/d/Copy of a.txt", "/d/Copy (1) of a.txt"},
      {"/d/Copy (1) of a.txt", "/d/Copy (2) of a.txt"},
      {"/d/Copy (41) of a.txt", "/d/Copy (42) of a.txt"},
      // Names that merely hold "Copy " or parentheses keep every character.
      {"/d/Copy report.txt", "/d/Copy of Copy report.txt"},
      {"/d/Hard Copy (draft).txt", "/d/Copy of Hard Copy (draft).txt"},
      {"/d/Copy (x) of a.txt", "/d/Copy of Copy (x) of a.txt"},
      {"/d/Copy (2)of a.txt", "/d/Copy of Copy (2)of a.txt"},
      {"/d/run (3).log", "/d/Copy of run (3).log"},
      {"/d/Copy (1234567890) of a", "/d/Copy of Copy (1234567890) of a"},
      // The extension is what follows the name's last dot; folders keep their dots.
      {"/d.v2/a.tar.gz", "/d.v2/Copy of a.tar.gz"},
      {"/d.v2/README", "/d.v2/Copy of README"},
      {"a.txt", "Copy of a.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(util::MakeCopyName(c.path), c.copy) << c.path;
}

}  // namespace
