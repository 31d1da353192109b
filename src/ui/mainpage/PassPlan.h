// Which slots one run pass of Start posts, and the result code every slot starts
// with: slots are walked from 1 to the highest slot Start walks (24); an enabled
// slot without a drive gets "H_AF" and run state -1; every other slot keeps
// "H_F8" (not run) until its worker leaves its own code. In the RDTResult
// station's single-slot mode only the first enabled slot with a drive is posted,
// and once it has been, no slot is posted in later passes of the same run.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "run/StationPass.h"
#include "ui/mainpage/MainPageSlots.h"
#include "ui/mainpage/SlotTables.h"

namespace mainpage {

inline constexpr const char* kSlotNotRunCode = "H_F8";
inline constexpr const char* kSlotWithoutTesterCode = "H_AF";
inline constexpr int kStartMaxSlot = 24;

struct PassPlan {
  std::array<std::string, kPageSlots> codes;   // entry s - 1 for slot s
  std::array<int, kPageSlots + 1> runState{};  // by slot number: 1 runs, -1 no tester
  std::vector<PassSlot> posted;                // slot number and drive index, in order
  int activeSlots = 0;                         // enabled slots with a drive (the pool's threads)
  int singleSlot = 0;                          // the slot whose result dialog opens, or 0
};

// Single-slot mode across the passes of one run: asked by the start accelerator
// (or the go-on command) in station RDTResult; `opened` once its slot was posted.
struct SingleSlotMode {
  bool asked = false;
  bool opened = false;
};

// `drives`: the slot table (drive index by slot number, 0 none); `enabled`: the
// page's slot switches (entry s - 1 for slot s).
PassPlan PlanPass(const SlotTable::Values& drives, const std::array<bool, kPageSlots>& enabled, int maxSlot,
                  int station, SingleSlotMode& single);

}  // namespace mainpage
