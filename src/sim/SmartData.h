// The drive's SMART records: the 512-byte SMART READ DATA page (ATA layout: a
// version word, then 30 attribute entries of 12 bytes from byte 2, the checksum
// in byte 511) with the temperature entry 0xC2, and the SMART entry page kept as
// info page 1: 16-byte entries from byte 0 in the same attribute order, [0] the
// attribute id (0: free) and the entry's kind as a 16-bit value at +8, the shape
// of the array the preformat's info-write block carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/layouts/SmartLayout.h"
#include "sim/DriveState.h"

namespace sim {

inline constexpr uint8_t kSmartTemperatureId = smart::kTemperatureId;
inline constexpr size_t kSmartEntryBytes = smart::kEntryBytes;
inline constexpr size_t kSmartEntryKindAt = smart::kEntryKind;

std::vector<uint8_t> BuildSmartData(const DriveState& state);
std::vector<uint8_t> BuildSmartEntryPage(const DriveState& state);

}  // namespace sim
