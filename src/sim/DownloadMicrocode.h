// DOWNLOAD MICROCODE (ATA 92h, mode 3: with offsets) on a simulated drive running
// its firmware. The drive assembles the blocks by their block offset; once the
// image its header describes (512 + PRAM size + normal size bytes, 55 AA at
// 510-511) is complete, it becomes the flash firmware at the next start, under
// the name and kind of its normal code's tag (FirmwareImageBuilder.h). Blocks
// beyond the image are zero padding.
#pragma once

#include "sim/AtaCommand.h"
#include "sim/AtaFeatureCommands.h"
#include "sim/DriveState.h"

namespace sim {

// Done or Abort for 92h, NotMine for any other command.
FeatureResult RunDownloadMicrocode(DriveState& state, const AtaCommand& command, const AtaTransfer& transfer);
// At a start: a complete image received before becomes the firmware in flash.
void ApplyPendingMicrocode(DriveState& state);

}  // namespace sim
