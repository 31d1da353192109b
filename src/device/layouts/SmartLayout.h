// The drive's SMART records. SMART READ DATA (512 bytes, ATA layout): a version
// word, 30 attribute entries of 12 bytes from byte 2, the capability bytes and the
// checksum in byte 511 (all 512 bytes sum to 0). The SMART entry page (the vendor
// read of info page 1, the shape of the array the preformat's info-write block
// carries): 16-byte entries from byte 0 in the same attribute order, the attribute
// id first (0: free) and the entry's kind as a 16-bit value. The engine's steps and
// the simulated drive take their places from here. Multi-byte fields are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace smart {

inline constexpr size_t kPageBytes = 512;

// SMART READ DATA.
inline constexpr size_t kVersion = 0;     // u16
inline constexpr size_t kAttributes = 2;  // the attribute table
inline constexpr int kAttributeCount = 30;
inline constexpr size_t kAttributeBytes = 12;
inline constexpr size_t kOfflineCapability = 362;
inline constexpr size_t kSmartCapability = 368;
inline constexpr size_t kChecksum = 511;

// One attribute entry.
inline constexpr size_t kAttrId = 0;
inline constexpr size_t kAttrFlags = 1;  // u16
inline constexpr size_t kAttrValue = 3;
inline constexpr size_t kAttrWorst = 4;
inline constexpr size_t kAttrRaw = 5;  // six bytes
inline constexpr size_t kAttrRawBytes = 6;

inline constexpr uint8_t kTemperatureId = 0xC2;  // raw: degrees C (u16)

// The SMART entry page.
inline constexpr size_t kEntryBytes = 16;
inline constexpr size_t kEntryId = 0;
inline constexpr size_t kEntryKind = 8;  // u16
inline constexpr int kEntryCount = 30;

}  // namespace smart
