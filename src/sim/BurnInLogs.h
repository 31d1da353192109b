// The logs a simulated drive's burn-in firmware leaves behind (layouts in
// device/layouts/RdtLogLayout.h): the temperature-and-time log with the burn-in info
// record inside its area, the special test log, the bad-block log with its ECC-bit
// table at a page boundary, and the DRAM log. A plan (from the scenario's burnin
// keys, or a test) describes the run; BuildBurnInLogs lays the bytes; the vendor
// log reads (21/50, 21/51, 21/52, 21/54) hand them out. One field of DriveState
// (`burnIn`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct DriveState;
class FactoryBadBlocks;
struct FlashGeometry;

struct BurnInBadBlock {
  int ce = 0;
  int channel = 0;
  int plane = 0;
  int type = 2;  // fail type of the bad-block log (1 factory, 2 erase, 3 program, 4-8 read)
  bool slc = false;
  uint16_t block = 0x100;
};

struct BurnInStlRecord {
  int ce = 0;
  int channel = 0;
  int type = 2;   // failed type of the special test log
  int kind = 27;  // 27 TLC, 29 SLC special test, 28 baking
  uint16_t cycle = 150;
  uint16_t rawBits = 10;
};

struct BurnInPlan {
  uint8_t marks = 0;             // IDENTIFY byte 282 (0x20 start, 0x10 end)
  uint8_t result = 0;            // burn-in result code in the info record
  uint32_t flashMs = 3'725'000;  // longest row time of the temperature log
  int rows = 4;                  // temperature rows
  bool dramTested = true;
  bool dramPassed = true;
  uint32_t dramMs = 5'000;  // sum of the DRAM records' times
  uint8_t loops = 2;
  std::vector<BurnInBadBlock> badBlocks;  // besides one factory-bad block per CE
  std::vector<BurnInStlRecord> stl;
};

struct BurnInLogs {
  std::vector<uint8_t> temperature;
  long infoAt = -1;               // offset of the burn-in info record in `temperature` (-1: none)
  bool recordShared = false;      // that record made one with the table area's (sim/BurnInRecord.h)
  std::vector<uint8_t> badBlock;  // whole 16 KiB units
  std::vector<uint8_t> dram;
  std::vector<uint8_t> special;  // whole 16 KiB units
};

// The bad-block log opens each CE the burn-in ran on with a factory record for
// every factory bad block of `factory` on that CE (in block order), as the table
// marks them; `ceMap` names the CE positions the burn-in ran on (0: every fitted
// one). Without `factory` each CE has one: block 0x20, plane 0 (the block
// LayBurnInBlocks makes factory bad).
BurnInLogs BuildBurnInLogs(const BurnInPlan& plan, const FlashGeometry& geometry, const FactoryBadBlocks& factory,
                           uint16_t ceMap);
BurnInLogs BuildBurnInLogs(const BurnInPlan& plan, const FlashGeometry& geometry);
// The logs of the drive's own burn-in: its factory bad blocks and the CE map of
// its table's burn-in record when that says it ran with one.
BurnInLogs BuildBurnInLogs(const BurnInPlan& plan, const DriveState& drive);

// The plan's time (milliseconds of flash time, then DRAM time) a run has reached
// after `elapsedMs` of its `durationMs` on the clock (the duration is the plan's
// time scaled by the line's time_scale).
uint32_t BurnInPlanTime(const BurnInPlan& plan, uint32_t durationMs, uint64_t elapsedMs);

// How many of the plan's bad blocks a run has found by plan time `atMs`: they are
// found one after another, evenly over the flash time.
size_t BurnInBadBlocksFound(const BurnInPlan& plan, uint32_t atMs);

// The logs of a run that stopped at plan time `atMs` (power lost before its end):
// the temperature rows it reached, without the info record, which the run writes
// at its end; the factory-bad records, the bad blocks found by then and one loop
// mark per loop done, then the end marker (no end-of-log record, no ECC-bit
// table); the special test records written by then; the DRAM records of the DRAM
// test's steps done. Each log keeps its end marker, as the firmware keeps its logs
// closed between records.
BurnInLogs BuildBurnInLogsSoFar(const BurnInPlan& plan, const DriveState& drive, uint32_t atMs);

// A burn-in the drive runs by itself: at a start with power on the burn-in
// firmware it sets the start mark and stays busy (card state D0, LBA low AB, mid
// CD) for durationMs; then it sets the end mark, lays the logs of `plan`, marks
// the plan's bad blocks as burn-in bad in its table and sets the table record's
// burn-in bit and CRC. A power-off before the end leaves the start mark and the
// logs as far as the run got (BuildBurnInLogsSoFar), the bad blocks found by then
// marked. The burn-in firmware runs one burn-in: a drive whose run ended or was
// cut short comes up ready; programming the burn-in firmware again (the burn-in
// pre-test, on the first pass or in rework) arms a new run.
struct BurnInRun {
  bool planned = false;
  uint32_t durationMs = 0;
  BurnInPlan plan;
  bool running = false;
  bool finished = false;
  bool interrupted = false;
  uint64_t startMs = 0;  // the drive's time when the running burn-in began
};

}  // namespace sim
