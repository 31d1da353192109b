/*
 * Turns a slot count and a page area into pixel rectangles: LayoutSlots picks the row count, then
 * one status box height shared by the whole plan, then places the cells row by row.
 */
#include "ui/mainpage/SlotGridLayout.h"

#include <algorithm>

namespace mainpage {

namespace {

int RowsForCount(unsigned count) {
  if (count >= 17 && count <= 24) return 3;
  if (count >= 9 && count <= 16) return 2;
  if (count >= 25 && count <= 32) return 4;
  return 1;
}

int StatusHeight(int rows, unsigned height) {
  // Signed arithmetic lets a small height go negative, to be clamped to 0 below. A height of 600
  // gives 600 - 55 - 400 = 145 for three rows and 240 for two.
  const long h = static_cast<long>(height);
  long boxHeight = 0;
  if (rows == 3) boxHeight = h - 55 - 2 * (h / 3);
  else if (rows == 2) boxHeight = h - 60 - h / 2;
  else boxHeight = h - 60;
  return static_cast<int>(std::max(0L, boxHeight));
}

}  // namespace

SlotGridPlan LayoutSlots(unsigned count, int top, int margin, unsigned width, unsigned height) {
  SlotGridPlan plan;
  plan.rows = RowsForCount(count);
  if (plan.rows == 4) return plan;
  const int m = margin + 2;
  // The subtraction is unsigned, so a width under 40 would wrap to a huge value; such widths give
  // 0 instead.
  const int w = width >= 40 ? static_cast<int>((width - 40) / 8) : 0;
  const int h = StatusHeight(plan.rows, height);
  int y = top + 10;
  for (int i = 0; i < plan.rows * kSlotCellsPerRow; ++i) {
    if (i == 8 || i == 16) y = y + 43 + h + 10;
    const int x = (m + w + 3) * (i % kSlotCellsPerRow);
    SlotCell cell;
    cell.button = {x, y, w, kSlotButtonHeight};
    cell.progress = {x, y + 31, w, kSlotProgressHeight};
    cell.status = {x, y + 43, w, h};
    plan.cells.push_back(cell);
  }
  return plan;
}

}  // namespace mainpage
