// The block info record: the per-CE bad-block figures of one bad-block scan or one
// burn-in log readout. The step that finds the figures fills it; the run operation
// that owns it clears it before each use and appends it, whatever the step's
// result, to the slot's block-info file ("#<slot>.bin", a plain sequence of
// records), which the Test Message dialog reads back.
//
// The file form is 10,256 bytes, little-endian, with no header beyond the tag:
//
//   offset  size   content
//        0     4   tag, ASCII without terminator: "SCA1" early-bad scan, "SCA2"
//                  later-bad scan, "RDT" in bytes 0-2 (byte 3 left as it was) for
//                  the burn-in readout
//        4     4   u32 bad-block limit per plane in force
//        8     4   u32 bad-block limit per CE (all bad); burn-in readout only
//       12  2048   early (factory) bad count, u32 [CE 0-31][sub-unit 0-3][plane 0-3]
//     2060  8192   [CE][sub-unit][plane] entries of four u32: later bad, erase fail,
//                  program fail, read-related fail (the scan writes only the first)
//    10252     4   written by no step
//
// The sub-unit is the die for the scan and the channel for the burn-in readout.
// CE slots beyond 31 and sub-units beyond 3 are not stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace blockinfo {

inline constexpr size_t kRecordSize = 10256;
inline constexpr int kCes = 32;
inline constexpr int kSubUnits = 4;
inline constexpr int kPlanes = 4;

inline constexpr size_t kTagOffset = 0;
inline constexpr size_t kLimitPerPlaneOffset = 4;
inline constexpr size_t kLimitPerCeOffset = 8;
inline constexpr size_t kEarlyTableOffset = 12;
inline constexpr size_t kEarlyCeStride = 64;
inline constexpr size_t kEarlySubUnitStride = 16;
inline constexpr size_t kEarlyPlaneStride = 4;
inline constexpr size_t kLaterTableOffset = 2060;
inline constexpr size_t kLaterCeStride = 256;
inline constexpr size_t kLaterSubUnitStride = 64;
inline constexpr size_t kLaterPlaneStride = 16;
// The four counts of one later entry, u32 each.
inline constexpr size_t kLaterBadField = 0;
inline constexpr size_t kEraseFailField = 4;
inline constexpr size_t kProgramFailField = 8;
inline constexpr size_t kReadFailField = 12;
inline constexpr size_t kUnusedOffset = 10252;

static_assert(kEarlyCeStride == kSubUnits * kEarlySubUnitStride);
static_assert(kEarlySubUnitStride == kPlanes * kEarlyPlaneStride);
static_assert(kLaterTableOffset == kEarlyTableOffset + kCes * kEarlyCeStride);
static_assert(kLaterCeStride == kSubUnits * kLaterSubUnitStride);
static_assert(kLaterSubUnitStride == kPlanes * kLaterPlaneStride);
static_assert(kLaterPlaneStride == 4 * sizeof(uint32_t));
static_assert(kUnusedOffset == kLaterTableOffset + kCes * kLaterCeStride);
static_assert(kRecordSize == kUnusedOffset + 4);

// Byte offset of one early count and of one later-table entry (its first u32).
constexpr size_t EarlyOffset(int ce, int subUnit, int plane) {
  return kEarlyTableOffset + static_cast<size_t>(ce) * kEarlyCeStride +
         static_cast<size_t>(subUnit) * kEarlySubUnitStride + static_cast<size_t>(plane) * kEarlyPlaneStride;
}
constexpr size_t LaterOffset(int ce, int subUnit, int plane) {
  return kLaterTableOffset + static_cast<size_t>(ce) * kLaterCeStride +
         static_cast<size_t>(subUnit) * kLaterSubUnitStride + static_cast<size_t>(plane) * kLaterPlaneStride;
}
static_assert(EarlyOffset(31, 3, 3) + 4 == kLaterTableOffset);
static_assert(LaterOffset(31, 3, 3) + kLaterPlaneStride == kUnusedOffset);

}  // namespace blockinfo

// The record as values; ToBytes / FromBytes give and take the file form above.
struct BlockInfoRecord {
  struct LaterEntry {
    uint32_t laterBad = 0;
    uint32_t eraseFail = 0;
    uint32_t programFail = 0;
    uint32_t readFail = 0;
  };

  uint8_t tag[4] = {};
  uint32_t limitPerPlane = 0;
  uint32_t limitPerCe = 0;
  uint32_t early[blockinfo::kCes][blockinfo::kSubUnits][blockinfo::kPlanes] = {};
  LaterEntry later[blockinfo::kCes][blockinfo::kSubUnits][blockinfo::kPlanes] = {};
  uint32_t unused = 0;

  // Every field zero, as the owner clears the record before each use.
  void Clear() { *this = BlockInfoRecord{}; }

  std::array<uint8_t, blockinfo::kRecordSize> ToBytes() const;
  static BlockInfoRecord FromBytes(std::span<const uint8_t, blockinfo::kRecordSize> bytes);
};
