// Text slicing never reads outside the text.
#include "ui/mainpage/TextSlice.h"

#include <gtest/gtest.h>

using namespace mainpage;

namespace {

// Checks that positions and counts outside the text are clamped: four characters from the right of
// "ab" give "ab", and a middle slice starting at -2 with count 2 starts at 0.
TEST(TextSlice, BoundsBeyondTheTextAreClamped) {
  EXPECT_EQ(TextLeft("abcdef", 3), "abc");
  EXPECT_EQ(TextLeft("ab", 5), "ab");
  EXPECT_EQ(TextLeft("ab", -1), "");
  EXPECT_EQ(TextRight("abcdef", 4), "cdef");
  EXPECT_EQ(TextRight("ab", 4), "ab");
  EXPECT_EQ(TextRight("", 4), "");
  EXPECT_EQ(TextMid("abcdef", 2, 2), "cd");
  EXPECT_EQ(TextMid("abcdef", 4, 10), "ef");
  EXPECT_EQ(TextMid("abc", 3, 1), "");
  EXPECT_EQ(TextMid("abc", 9), "");
  EXPECT_EQ(TextMid("abc", -2, 2), "ab");
}

}  // namespace
