// Where the legacy page puts its slot rows: the slots form groups of 4 (more than
// 15 slots), 2 (9 to 15) or 1 (8 or fewer); each group is one column, its slots
// stacked top to bottom, the first column at the right and each further one a
// column step to the left. Page client pixels.
#pragma once

#include <vector>

namespace legacy {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct SlotRowPlace {
  int slotNo = 0;      // 1-based
  PixelRect status;    // the colour status box
  PixelRect progress;  // 10 pixels high, under the status box
  PixelRect info;      // the read-only info box, 20 by 20
  PixelRect report;    // the "..." report button, 20 by 20, 80 right of the info box
};

// Slots per group for `slotNumber` slots.
int SlotGroupSize(int slotNumber);
// The rows placed for `slotNumber` slots (the parameter file's SlotNumber): all
// 48 rows with groups of 4, the first 24 with groups of 2, `slotNumber` rows
// (at most 24) with groups of 1.
std::vector<SlotRowPlace> ArrangeSlotRows(int slotNumber);

}  // namespace legacy
