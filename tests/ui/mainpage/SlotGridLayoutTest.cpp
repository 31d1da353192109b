// The slot grid's geometry for the slot counts the page shows.
#include <gtest/gtest.h>

#include "ui/mainpage/SlotGridLayout.h"

using mainpage::LayoutSlots;

namespace {

// Checks the plan LayoutSlots returns for a slot count, top, margin, width and height. Rows hold
// eight cells and are filled up, so 9 slots give 16 cells. Counts from 25 to 32 report four rows
// but no cells, and 33 falls back to one row.
TEST(SlotGridLayout, RowsAndCellsByCount) {
  const struct {
    unsigned count;
    int rows;
    size_t cells;
  } cases[] = {{8, 1, 8},   {1, 1, 8},   {0, 1, 8},  {9, 2, 16}, {16, 2, 16},
               {17, 3, 24}, {24, 3, 24}, {25, 4, 0}, {32, 4, 0}, {33, 1, 8}};
  for (const auto& c : cases) {
    const auto plan = LayoutSlots(c.count, 0, 0, 840, 600);
    EXPECT_EQ(plan.rows, c.rows) << c.count;
    EXPECT_EQ(plan.cells.size(), c.cells) << c.count;
  }
}

TEST(SlotGridLayout, ColumnsOfAnEightHundredFortyPixelGrid) {
  for (int margin : {0, 3, 10}) {
    const auto plan = LayoutSlots(24, 50, margin, 840, 600);
    for (size_t i = 0; i < plan.cells.size(); ++i) {
      const int c = static_cast<int>(i % 8);
      const auto& cell = plan.cells[i];
      EXPECT_EQ(cell.button.width, 100);
      // The 840 pixels split into eight columns of 105, the button taking 100. The margin widens
      // each step: with margin 3, column 2 starts at (3 + 105) * 2 = 216.
      EXPECT_EQ(cell.button.x, (margin + 105) * c) << "margin " << margin << " cell " << i;
      EXPECT_EQ(cell.progress.x, cell.button.x);
      EXPECT_EQ(cell.status.x, cell.button.x);
      EXPECT_EQ(cell.status.width, 100);
    }
  }
}

TEST(SlotGridLayout, RowPositionsAndBoxHeights) {
  const struct {
    unsigned count;
    unsigned height;
    int boxHeight;
  } cases[] = {{8, 600, 540},   // height - 60
               {16, 600, 240},  // height - 60 - height / 2
               {24, 600, 145},  // height - 55 - 2 * (height / 3)
               {24, 100, 0},    // never below zero
               {16, 301, 91}};  // integer division: 301 - 60 - 150
  for (const auto& c : cases) {
    const int top = 20;
    const auto plan = LayoutSlots(c.count, top, 0, 840, c.height);
    ASSERT_FALSE(plan.cells.empty());
    int rowY = top + 10;
    for (size_t i = 0; i < plan.cells.size(); ++i) {
      // A new row starts below the status box of the last one plus 10 pixels. For 24 slots at
      // height 600, rows start at 30 and 30 + 43 + 145 + 10 = 228.
      if (i == 8 || i == 16) rowY += 43 + c.boxHeight + 10;
      const auto& cell = plan.cells[i];
      EXPECT_EQ(cell.button.y, rowY) << c.count << " cell " << i;
      EXPECT_EQ(cell.button.height, 30);
      EXPECT_EQ(cell.progress.y, rowY + 31);
      EXPECT_EQ(cell.progress.height, 10);
      EXPECT_EQ(cell.status.y, rowY + 43);
      EXPECT_EQ(cell.status.height, c.boxHeight) << c.count << " height " << c.height;
    }
  }
}

}  // namespace
