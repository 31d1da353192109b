// The logs a drive's burn-in firmware leaves behind, as the vendor log reads return
// them, and where the drive says how long they are. The engine's readout and the
// simulated drive both take their places from here. Multi-byte fields are
// little-endian.
#pragma once

#include <cstdint>

namespace rdtlog {

inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint32_t kChunkSectors = 128;  // one vendor log read at most
inline constexpr uint32_t kChunkBytes = kChunkSectors * kSectorBytes;

// Log sizes in the system information record.
inline constexpr int kSysBadBlockLogUnits = 316;    // u32, units of kUnitBytes
inline constexpr int kSysTemperatureRecords = 320;  // u32, 8-byte records
inline constexpr int kSysDramRecords = 324;         // u32, 8-byte records
inline constexpr int kSysSpecialLogUnits = 368;     // u32, units of kUnitBytes
inline constexpr uint32_t kUnitBytes = 16384;

// The burn-in marks in IDENTIFY byte 282: device/layouts/IdentifyLayout.h.

// Temperature-and-time log: 8-byte records, ended by AA 55 AA 55 AA 55 AA 55.
namespace temp {
inline constexpr uint32_t kRecord = 8;
inline constexpr int kCycle = 0;
inline constexpr int kStepKind = 2;  // high nibble step, low nibble kind
inline constexpr int kCode = 3;      // kinds 1-6: temperature code
inline constexpr int kTimeMs = 4;    // kind 15: u32
inline constexpr uint8_t kRowEnd = 15;
inline constexpr int kSensors = 6;
}  // namespace temp
inline constexpr uint8_t kEndAA55[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// The burn-in info record (RDTInfo) the firmware leaves in the temperature log area
// at a record start: device/layouts/RdtInfoLayout.h.

// DRAM (SDR) log: 8-byte records, ended by CC 33 CC 33 CC 33 CC 33 or byte 0 = 255.
namespace sdr {
inline constexpr uint32_t kRecord = 8;
inline constexpr int kResult = 0;  // 0 pass, 1 failed, other unknown
inline constexpr int kCycle = 1;
inline constexpr int kStep = 2;  // high nibble
inline constexpr int kTempCode = 3;
inline constexpr int kTimeMs = 4;  // u32
inline constexpr uint8_t kEndByte = 255;
}  // namespace sdr
inline constexpr uint8_t kEndCC33[8] = {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33};

// Special test log (STL and BTL): 32-byte records, ended by
// EE EE EE EE 00 00 00 00 EE EE EE EE 11 11 11 11.
namespace special {
inline constexpr uint32_t kRecord = 32;
inline constexpr int kType = 0;
inline constexpr int kCe = 1;
inline constexpr int kChannel = 2;
inline constexpr int kPlane = 3;
inline constexpr int kBlock = 4;        // u16 (types 10, 11: u32)
inline constexpr int kPage = 6;         // u16
inline constexpr int kTemperature = 8;  // signed
inline constexpr int kRetry = 9;
inline constexpr int kBakingPhase = 10;  // 0 TLC, 1 SLC
inline constexpr int kRawBits = 11;      // u16, 0xFFFF invalid
inline constexpr int kKind = 13;         // 27 TLC STL, 29 SLC STL, 28 baking
inline constexpr int kProgramUs = 14;    // u32
inline constexpr int kCycle = 18;        // u16
inline constexpr uint8_t kKindTlcStl = 27;
inline constexpr uint8_t kKindBaking = 28;
inline constexpr uint8_t kKindSlcStl = 29;
inline constexpr uint8_t kEnd[16] = {0xEE, 0xEE, 0xEE, 0xEE, 0,    0,    0,    0,
                                     0xEE, 0xEE, 0xEE, 0xEE, 0x11, 0x11, 0x11, 0x11};
}  // namespace special

// Bad-block log: 32-byte records ended by a record beginning AA 55 AA 55 AA 55 AA 55;
// the ECC-bit table follows at the next flash-page boundary behind CC 33 CC 33, in
// 4-byte entries ended by 33 CC 33 CC.
namespace badblock {
inline constexpr uint32_t kRecord = 32;
inline constexpr int kType = 0;
inline constexpr int kCe = 1;
inline constexpr int kChannel = 2;
inline constexpr int kTotalLoop = 3;
inline constexpr int kBlock = 4;  // u16, 0xFFFF none
inline constexpr int kPage = 6;   // u16
inline constexpr int kRunLoop = 8;
inline constexpr int kRunCycle = 9;
inline constexpr int kStepStage = 10;  // high nibble step, low nibble stage
inline constexpr int kOverBits = 11;   // u16
inline constexpr int kTimeStamp = 13;  // 24-bit
inline constexpr int kSlc = 30;
inline constexpr int kPlane = 31;
inline constexpr uint8_t kTypeFactory = 1;
inline constexpr uint8_t kTypeLoopMark = 15;
inline constexpr uint8_t kTypeEnd = 255;
inline constexpr uint8_t kEccTableMagic[4] = {0xCC, 0x33, 0xCC, 0x33};
inline constexpr uint8_t kEccTableEnd[4] = {0x33, 0xCC, 0x33, 0xCC};
inline constexpr uint32_t kEccEntry = 4;  // CE, error bits, block (u16)
}  // namespace badblock

}  // namespace rdtlog
