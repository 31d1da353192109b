// The simulated drive's bad-block table region, as its firmware keeps it in flash:
//
//   header     one sector: the 64-byte table header "DBTP" (CE map, geometry,
//              table length in sectors), the rest zero;
//   area       the space the write-BBT command writes at sector offsets: the table
//              from sector 0 (one mark byte per block), and the burn-in record
//              sector at the table length rounded up to whole flash pages.
//
// The region is built from the drive's geometry the first time a BBT command
// reaches the drive: one table unit per CE position present among positions 0-31
// (the header's CE map gives each its unit, in the CE address mode of the
// geometry), rows of blocksPerDie / planes blocks per die, so that the block
// address of a mark is its block number within the CE (die, then block, then
// plane). Factory bad blocks (DriveState::factoryBadBlocks, "<ce>/<block>") are
// marked 0x80; `marks` adds further bits to blocks (later 0x30, burn-in 0x40 and
// cause bits, scenario keys of BadBlockPlan.h). The burn-in record "QXRT" says the
// table was built by the burn-in run (unless the drive's own burn-in is still to
// end: planned on the line and not finished, or under way) and carries its
// CRC-16/GENIBUS over physical
// blocks x CE count x planes bytes, which the table length always covers, the CE
// map the burn-in ran with (its dynamic-CE bit when `rdtDynamicCe`) and the figures
// of the run (loops, ECC, temperatures, firmware version, total time).
//
// State faults (DriveState::stateFaults) taken when the region is built:
//   "bbt-bad-crc"      one table byte differs from what the record's CRC covers
//   "bbt-bad-header"   the header's magic is wrong
//   "rdt-no-record"    the record sector holds no record (no magic)
//   "rdt-not-built"    the record's RDT_BuildBBT bit (status bit 20) is clear
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "device/layouts/BbtTableLayout.h"

namespace sim {

struct DriveState;

struct BbtRegion {
  bool built = false;
  uint32_t tableSectors = 0;    // set before the first BBT command to override the length
  std::vector<uint8_t> header;  // 512 bytes
  std::vector<uint8_t> area;    // table, then the record sector
  uint32_t recordSector = 0;    // sector of the burn-in record within `area`

  // What the region is built with besides the factory bad blocks.
  std::map<uint64_t, uint8_t> marks;  // (ce << 32) | block -> bits ORed into its mark
  uint16_t rdtCeMap = 0;              // CE map of the burn-in record (0: the present CEs 0-15)
  bool rdtDynamicCe = false;          // the record's dynamic-CE bit
};

inline constexpr uint32_t kBbtSector = 512;
inline constexpr uint8_t kBbtMarkBurnIn = bbtmark::kRdt;  // a block the burn-in run found bad

// Builds state.bbt when it is not built yet.
void EnsureBbtRegion(DriveState& state);
// Builds it anew (a table build of the erase-all command): the factory bad
// blocks, the marks of `marks`, and every mark the table held before; the
// record's built-by-burn-in bit is clear and its CRC that of the new table.
void RebuildBbtRegion(DriveState& state);

// Index of the mark of block `block` (within the CE) of CE position `ce` in the
// table; -1 when the position is not in the table.
long long BbtMarkIndex(const DriveState& state, int ce, uint32_t block);

// Bytes the record's CRC covers and the CRC of the table as it stands now.
uint32_t BbtCrcLength(const DriveState& state);
uint16_t BbtTableCrc(const DriveState& state);

}  // namespace sim
