// Where the blocks a burn-in names lie on the drive's flash, so that its log and
// its bad-block table speak of the same blocks. The bad-block log names a block by
// CE index (CE position index / channels, CE position index mod channels: the n-th
// fitted CE position), plane and block number within the CE (die, then block, then
// plane); the table marks the same block of the same CE position.
//
// LayBurnInBlocks, once when a drive with a burn-in is built: the plan's bad blocks
// get the next good blocks of their plane on their CE (from block 0x100 of die 0
// on, never a factory bad block nor one the table keys mark), type 1 (factory)
// ones become factory bad blocks; the factory record each CE's log opens with
// (block 0x20, plane 0) is a factory bad block of that CE. A plan whose blocks
// cannot lie so (a CE or channel the flash does not have, a plane beyond the
// planes per die, a plane with no good block left) is refused with the reason.
#pragma once

#include <string>

namespace sim {

struct DriveState;
struct FlashGeometry;

// The CE position of the log's CE `ce` and channel `channel`: the n-th fitted CE
// position for n = ce x channels + channel; -1 when the flash has no such CE.
int BurnInCePosition(const FlashGeometry& geometry, int ce, int channel);

// Lays the plan's blocks (above). With `marked` the plan's bad blocks of types
// 2-8 are marked burn-in bad in the table's marks as well (a drive built with
// its logs already laid); otherwise the run marks them when it finds them.
bool LayBurnInBlocks(DriveState& drive, bool marked, std::string& why);

}  // namespace sim
