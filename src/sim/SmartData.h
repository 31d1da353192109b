// The drive's SMART records: the 512-byte SMART READ DATA page (ATA layout: a
// version word, then 30 attribute entries of 12 bytes from byte 2, the checksum
// in byte 511) with the temperature entry 0xC2, and the SMART entry kept in info
// page 1 (the same attribute entries, as the firmware stores them).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/DriveState.h"

namespace sim {

inline constexpr uint8_t kSmartTemperatureId = 0xC2;

std::vector<uint8_t> BuildSmartData(const DriveState& state);
std::vector<uint8_t> BuildSmartEntryPage(const DriveState& state);

}  // namespace sim
