// Row texts: how cells are joined into one line and read back.
#include <gtest/gtest.h>

#include "util/spreadsheet/SheetRowText.h"

namespace {

using Cells = std::vector<std::string>;

TEST(SheetRowTextTest, CellsAreQuotedAndJoinedBySeparator) {
  EXPECT_EQ(util::BuildRowText({"SN", "", "Result"}, ","), "\"SN\",\"\",\"Result\"");
  EXPECT_EQ(util::BuildRowText({"a"}, ";;"), "\"a\"");
  EXPECT_EQ(util::BuildRowText({}, ","), "");
  EXPECT_EQ(util::BuildRowText({" ", "x"}, ",;.?"), "\" \",;.?\"x\"");
}

TEST(SheetRowTextTest, TextsSplitAsTheyWereBuilt) {
  struct Case {
    const char* text;
    const char* separator;
    Cells cells;
  } cases[] = {
      {R"("a","b","c")", ",", {"a", "b", "c"}},
      {R"("","","")", ",", {"", "", ""}},
      {R"("x";;"y")", ";;", {"x", "y"}},
      // Quotes inside cells stay theirs.
      {R"("say "hi"","it's")", ",", {"say \"hi\"", "it's"}},
      {R"(""","a"")", ",", {"\"", "a\""}},
      {R"("a;";;";b")", ";;", {"a;", ";b"}},
      // Lines written by hand: bare separators split as they stand, one cell loses
      // its outer quotes only when it has both.
      {"a,b,c", ",", {"a", "b", "c"}},
      {R"(a,"b",c)", ",", {"a", "\"b\"", "c"}},
      {R"("only one")", ",", {"only one"}},
      {R"("half)", ",", {"\"half"}},
      {R"(")", ",", {"\""}},
      {"", ",", {""}},
      // A value that held the separator between quotes reads back as two cells; the
      // sheet refuses such values for that reason.
      {R"("a","b")", ",", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(util::SplitRowText(c.text, c.separator), c.cells) << c.text;
}

}  // namespace
