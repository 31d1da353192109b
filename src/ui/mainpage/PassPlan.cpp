/*
 * Plans one run pass by walking the slots upward, reading the drive by slot number and the switch
 * by slot number minus 1. The caller must hand the same `single` to each pass of a run, since it
 * carries what an earlier pass posted.
 */
#include "ui/mainpage/PassPlan.h"

#include <algorithm>

#include "device/StationHelpers.h"

namespace mainpage {

PassPlan PlanPass(const SlotTable::Values& drives, const std::array<bool, kPageSlots>& enabled, int maxSlot,
                  int station, SingleSlotMode& single) {
  PassPlan plan;
  plan.codes.fill(kSlotNotRunCode);
  const int last = std::clamp(maxSlot, 0, std::min<int>(kPageSlots, kSlotTableSize - 1));
  for (int slot = 1; slot <= last; ++slot) {
    // Counted ahead of the planning loop, so stopping early in single-slot mode does not lower it.
    if (enabled[static_cast<size_t>(slot - 1)] && drives[static_cast<size_t>(slot)] != 0) ++plan.activeSlots;
  }
  const bool rdtResult = station == kStationRDTResult;
  for (int slot = 1; slot <= last; ++slot) {
    if (!enabled[static_cast<size_t>(slot - 1)]) continue;
    const int drive = drives[static_cast<size_t>(slot)];
    if (drive == 0) {
      plan.runState[static_cast<size_t>(slot)] = -1;
      plan.codes[static_cast<size_t>(slot - 1)] = kSlotWithoutTesterCode;
      continue;
    }
    plan.runState[static_cast<size_t>(slot)] = 1;
    if (rdtResult && single.opened) break;
    plan.posted.push_back({slot, drive});
    if (rdtResult && single.asked) {
      single.asked = false;
      single.opened = true;
      plan.singleSlot = slot;
    }
  }
  return plan;
}

}  // namespace mainpage
