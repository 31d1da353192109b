// RDTInfo: the 64-byte record ("QXRT") of the drive's last burn-in run. The same
// record stands in three places: behind the bad-block table (ReadBBT mode 2, written
// with the table), in the burn-in temperature log area, and as the info block's
// copy (info block bytes 401-464). The engine's table steps and burn-in readout, the
// result pages and the simulated drive all take its fields from here. Multi-byte
// fields are little-endian.
#pragma once

#include <cstdint>

namespace rdtinfo {

inline constexpr uint32_t kSize = 64;

inline constexpr int kMagic = 0;      // "QXRT"
inline constexpr int kResult = 4;     // burn-in result code (below)
inline constexpr int kBadBlocks = 8;  // u32, / 256 = bad-block number for kResultBadBlockOver
inline constexpr int kFlags = 12;     // u16, bits below
inline constexpr int kTemperatureSetting = 14;
inline constexpr int kStatus = 15;     // u32, bits below
inline constexpr int kCeMap = 19;      // u16
inline constexpr int kTableCrc = 21;   // u16: CRC-16 of the bad-block table
inline constexpr int kTestFlags = 23;  // bits below
inline constexpr int kMinTemperature = 47;
inline constexpr int kMaxTemperature = 48;
inline constexpr int kTemperature = 49;  // current
inline constexpr int kFwVersion = 50;    // 4 characters
inline constexpr int kFwVersionLength = 4;
inline constexpr int kLoopsSet = 56;
inline constexpr int kLoopsDone = 57;
inline constexpr int kSlcEcc = 58;
inline constexpr int kTlcEcc = 59;
inline constexpr int kTotalSeconds = 60;  // u32

// kFlags bits.
inline constexpr uint16_t kFlagEraseCheck = 0x0001;
inline constexpr uint16_t kFlagDynamicCe = 0x0002;  // the CE map is in force
inline constexpr uint16_t kFlagTwoPassProgram = 0x0004;

// kStatus bits.
inline constexpr uint32_t kStatusBuildBbt = 1u << 20;  // the table was built by the burn-in run

// kTestFlags bits.
inline constexpr uint8_t kTestEraseOff = 0x04;
inline constexpr uint8_t kTestProgramOff = 0x08;
inline constexpr uint8_t kTestReadOff = 0x10;
inline constexpr uint8_t kTestReadRetry = 0x40;
inline constexpr uint8_t kTestLoopsHalved = 0x80;  // loop counts stored halved

// Burn-in result codes that end the readout.
inline constexpr uint8_t kResultTimeOut = 17;
inline constexpr uint8_t kResultBadBlockOver = 18;
inline constexpr uint8_t kResultFlashIdError = 19;
inline constexpr uint8_t kResultFlashIdMissing = 20;
inline constexpr uint8_t kResultSystemBlock = 21;

}  // namespace rdtinfo
