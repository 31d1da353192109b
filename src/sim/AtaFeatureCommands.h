// Standard ATA commands of the feature tests on a simulated drive: SMART RETURN
// STATUS (and a SMART page set by a test), the security set (SET PASSWORD,
// UNLOCK, ERASE PREPARE, ERASE UNIT, FREEZE LOCK, DISABLE PASSWORD), READ NATIVE
// MAX ADDRESS and SET MAX ADDRESS; and the read faults of the data-path tests.
#pragma once

#include <cstdint>

#include "sim/AtaCommand.h"
#include "sim/DriveState.h"

namespace sim {

class SimDrive;

enum class FeatureResult : uint8_t { NotMine, Done, Abort };

// Runs the command when it is one of the above (Done or Abort), else NotMine.
FeatureResult RunAtaFeature(SimDrive& drive, DriveState& state, const AtaCommand& command, const AtaTransfer& transfer);

// Inverts the configured byte of every corrupt sector among the user sectors
// [lba, lba + sectors) just read into `data`.
void ApplyReadFaults(const DriveState& state, uint64_t lba, uint32_t sectors, uint8_t* data);

}  // namespace sim
