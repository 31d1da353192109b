// Flash that fails part-way under the erase-all command (DriveFeatures.h,
// FlashFaultPlan): a die that fails every erase, and grown bad blocks, blocks
// that fail an erase or the program check of a table build. A grown bad block
// becomes a later bad mark with its cause (0x34 erase fail, 0x32 program fail)
// in the drive's bad-block table, which the table keeps from then on.
//
// The chances are drawn from the drive's own seed (the line's seed and the slot)
// and the number of the erase, block by block, so the same scenario grows the
// same blocks on every run and any number of threads. The draw jumps from one
// failing block to the next (geometric gaps): its cost follows the blocks that
// fail, not the size of the flash.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

struct DriveState;

inline constexpr uint8_t kGrownEraseFail = 0x34;    // later bad, erase fail
inline constexpr uint8_t kGrownProgramFail = 0x32;  // later bad, program fail

struct FailingDie {
  int ce = 0;
  uint32_t die = 0;
};

// The first die of a present CE that the plan says fails its erase.
std::optional<FailingDie> FirstFailingDie(const DriveState& state);

// Marks the blocks the drive's erase number `state.features.erases` fails: the
// listed blocks at the first erase, drawn ones at the plan's rate at every erase,
// and for a table build those its program check fails. Good blocks only: a block
// already bad keeps its mark.
void GrowBadBlocks(DriveState& state, bool tableBuild);

}  // namespace sim
