// The flash interface timing-window scan as the controller sees it: the 1024-byte
// pad and drive parameter block (31/AA), the 24-byte scan reply the controller
// leaves at SRAM address 0 after each bank-and-die scan (read with 21/12), and the
// registers the scan touches. The engine lays and reads through these names; the
// simulated drive takes them from here too.
#pragma once

#include <cstdint>

namespace padblock {

inline constexpr uint32_t kSize = 1024;
inline constexpr int kFlashInterface = 0;
inline constexpr int kFlashClock = 1;
// Bytes 0-17: one byte per setting, in the order of ScanSettingKeys (TimingScan.h).
inline constexpr int kKeyBytes = 18;
inline constexpr int kLdpcErrorBit = 18;   // u16, low byte first
inline constexpr int kOverridable = 512;   // bytes 0..511 take "Byte_%d"
inline constexpr int kPattern = 512;       // the fixed pattern table
inline constexpr int kPatternBytes = 482;  // bytes 512..993; 994..1023 stay zero

}  // namespace padblock

namespace sdllreply {

inline constexpr uint32_t kBytes = 24;  // of the 512 read
// Edges: 16-bit values at kEdges + 8 x channel + 2 x edge (edge 0 read minimum,
// 1 read maximum, 2 write minimum, 3 write maximum), channels 0 and 1.
inline constexpr int kEdges = 0;
inline constexpr int kEdgeCount = 8;
// Current delays: kCurrentDelay + 4 x channel (read), + 2 (write).
inline constexpr int kCurrentDelay = 16;
inline constexpr int kChannels = 2;
// The two bytes AA AA in an edge: the controller did not find it.
inline constexpr uint16_t kEdgeNotFound = 0xAAAA;

inline constexpr int EdgeOffset(int channel, int edge) { return kEdges + 8 * channel + 2 * edge; }
inline constexpr int ReadDelayOffset(int channel) { return kCurrentDelay + 4 * channel; }
inline constexpr int WriteDelayOffset(int channel) { return kCurrentDelay + 4 * channel + 2; }

}  // namespace sdllreply

namespace timingreg {

// Duty registers: bits 8-11 carry the REB duty value of the next scans.
inline constexpr uint32_t kDutyA = 0x04002180;
inline constexpr uint32_t kDutyB = 0x04002184;
inline constexpr uint32_t kDutyShift = 8;
inline constexpr uint32_t kDutyMask = 0xFu << kDutyShift;
// Read before a scan (their values are not used).
inline constexpr uint32_t kPadA = 0x04009800;
inline constexpr uint32_t kPadB = 0x04009A00;
inline constexpr uint32_t kChannelA = 0x04009820;  // + 4 x channel
inline constexpr uint32_t kChannelB = 0x04009A20;  // + 4 x channel

}  // namespace timingreg
