// Where the main page puts its slot cells: rows of eight cells, each a slot
// button, a thin progress bar under it and the slot's status box under that.
// Pure geometry; the window places its controls by it.
#pragma once

#include <vector>

namespace mainpage {

struct CellRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct SlotCell {
  CellRect button;
  CellRect progress;
  CellRect status;
};

struct SlotGridPlan {
  int rows = 0;                 // 1, 2 or 3; 4 for 25..32 slots (then no cell is placed)
  std::vector<SlotCell> cells;  // cell i is slot i + 1; empty when nothing is placed
};

inline constexpr int kSlotButtonHeight = 30;
inline constexpr int kSlotProgressHeight = 10;
inline constexpr int kSlotCellsPerRow = 8;

// The grid for `count` slots in the rectangle (top, margin, width, height):
// 17..24 give 3 rows (24 cells), 9..16 give 2 rows (16 cells), 25..32 give 4 rows
// and no cells, any other count 1 row (8 cells). Columns are (width - 40) / 8
// wide and column c starts at (margin + 2 + column width + 3) * c; the first row
// starts at top + 10, each next one 10 pixels below the status boxes above it.
// Status box heights: height - 60 for 1 row, height - 60 - height / 2 for 2 rows,
// height - 55 - 2 * (height / 3) for 3 rows (never below 0).
SlotGridPlan LayoutSlots(unsigned count, int top, int margin, unsigned width, unsigned height);

}  // namespace mainpage
