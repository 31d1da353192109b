// Flash that fails part-way under the erase-all command (DriveFeatures.h,
// FlashFaultPlan): a die that fails every erase, and grown bad blocks, blocks
// that fail an erase or the program check of a table build. A grown bad block
// becomes a later bad mark with its cause (0x34 erase fail, 0x32 program fail)
// in the drive's bad-block table, which the table keeps from then on.
//
// Programs that fail: the firmware's programming (ISPProgramFlash) and user-data
// writes fail at the plan's chance per page programmed. A failed write grows its
// block bad (0x32); a failed firmware program leaves no valid firmware on the
// flash (its code blocks were erased first).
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

// True when programming `pages` pages of firmware fails (firmwareProgramFailPpm a
// page). Each call is one draw of the drive's programs.
bool FirmwareProgramFails(DriveState& state, uint64_t pages);

// True when a user-data write of `sectors` sectors from `lba` fails
// (writeFailPpm a page); the block the write began in grows bad (0x32) when it
// was good. Blocks follow each other across the present CEs (block n of the user
// area lies on present CE n mod count, block n div count).
bool UserWriteFails(DriveState& state, uint64_t lba, uint32_t sectors);

}  // namespace sim
