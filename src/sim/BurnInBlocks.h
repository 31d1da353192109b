// Where the blocks a burn-in names lie on the drive's flash, so that its log and
// its bad-block table speak of the same blocks. The bad-block log names a block by
// CE index n (the n-th fitted CE position, numbered across the drive as the scan
// numbers its CEs) with that CE's channel (position / 8), plane and block number
// within the CE (die, then block, then plane); the table marks the same block of
// the same CE position.
//
// LayBurnInBlocks, once when a drive with a burn-in is built: the plan's bad blocks
// get the next good blocks of their plane on their CE (from block 0x100 of die 0
// on, never a factory bad block nor one the table keys mark), type 1 (factory)
// ones become factory bad blocks; the factory record each CE's log opens with
// (block 0x20, plane 0) is a factory bad block of that CE. A plan whose blocks
// cannot lie so (a CE the flash does not have, a channel other than the CE's, a
// plane beyond the planes per die, a plane with no good block left) is refused
// with the reason.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The block of the factory record each CE's log opens with: a factory bad block
// of that CE.
inline constexpr uint32_t kBurnInFactoryRecordBlock = 0x20;
// The bad-block log holds 16-bit block numbers.
inline constexpr uint32_t kBurnInLogBlockLimit = 0x10000;

struct DriveState;
struct FlashGeometry;

// The CE position of the log's CE `ce` on channel `channel`: the ce-th fitted CE
// position; -1 when the flash has no such CE or the CE is on another channel.
int BurnInCePosition(const FlashGeometry& geometry, int ce, int channel);

// The channel the log names with its CE `ce` (the CE position / 8); -1 when the
// flash has no such CE.
int BurnInChannel(const FlashGeometry& geometry, int ce);

// Lays the plan's blocks (above). With `marked` the plan's bad blocks of types
// 2-8 are marked burn-in bad in the table's marks as well (a drive built with
// its logs already laid); otherwise the run marks them when it finds them.
bool LayBurnInBlocks(DriveState& drive, bool marked, std::string& why);

}  // namespace sim
