/*
 * Builds the four logs of a burn-in (temperature, DRAM, special, bad block) as byte images from
 * its plan, either finished or as far as the run has come. The so-far builders cut the finished
 * log or filter the plan, except for the bad-block log, which is written anew with its loop marks
 * in order. They take a plan time, which BurnInPlanTime derives from the elapsed time; in it the
 * flash test comes first and the DRAM test follows. Block numbers are copied from the plan, so its
 * bad blocks must have been laid on the flash beforehand.
 */
#include "sim/BurnInLogs.h"

#include <algorithm>
#include <cstring>

#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "sim/BurnInBlocks.h"
#include "sim/DriveState.h"
#include "sim/FactoryBadBlocks.h"
#include "sim/FlashGeometry.h"
#include "sim/SimBytes.h"

namespace sim {
namespace {

void Append(std::vector<uint8_t>& v, const uint8_t* bytes, size_t n) { v.insert(v.end(), bytes, bytes + n); }

// A factory record of the bad-block log: CE index n on its channel, the block
// within the CE and its plane (the block number mod the planes per die).
struct FactoryRecord {
  int ce;
  int channel;
  int plane;
  uint16_t block;
};

// The factory records the log opens with (see BuildBurnInLogs), and the plan's
// type 1 blocks the list does not hold, CE by CE.
std::vector<FactoryRecord> FactoryRecords(const BurnInPlan& p, const FlashGeometry& g, const FactoryBadBlocks& factory,
                                          uint16_t ceMap) {
  const uint32_t planes = std::max<uint32_t>(g.planesPerDie, 1);
  // Blocks from this limit on are left out, since the record's block field is 16 bits wide and a
  // larger number would be cut to a wrong block.
  const uint32_t blocks = std::min<uint32_t>(g.BlocksPerCe(), kBurnInLogBlockLimit);
  std::vector<int> indexOf(64, -1);  // CE position -> its index n across the drive
  for (int n = 0; n < g.PresentCount(); ++n) {
    const int position = BurnInCePosition(g, n, BurnInChannel(g, n));
    // A map of 0 admits every fitted CE. Any other map can name positions 0 to 15 only, so a
    // fitted position 16 then keeps -1 and its factory blocks stay out of the log.
    if (position >= 0 && (ceMap == 0 || (position < 16 && ((ceMap >> position) & 1) != 0))) indexOf[position] = n;
  }
  std::vector<FactoryRecord> out;
  factory.ForEach(g, [&](int position, uint32_t block) {
    if (position < 0 || position >= 64 || indexOf[position] < 0 || block >= blocks) return;
    const int n = indexOf[position];
    out.push_back({n, BurnInChannel(g, n), static_cast<int>(block % planes), static_cast<uint16_t>(block)});
  });
  for (const BurnInBadBlock& bb : p.badBlocks) {
    const int position = BurnInCePosition(g, bb.ce, bb.channel);
    // Laying a plan adds its type 1 blocks to the factory list, so the check keeps such a block
    // from being logged twice. One whose CE cannot be resolved is logged as the plan gives it.
    if (bb.type == 1 && (position < 0 || !factory.Contains(g, position, bb.block)))
      out.push_back({bb.ce, bb.channel, bb.plane, bb.block});
  }
  // The plan's own blocks were appended at the end; sorting puts them among the list's blocks of
  // the same CE.
  std::stable_sort(out.begin(), out.end(), [](const FactoryRecord& a, const FactoryRecord& b) {
    return a.ce != b.ce ? a.ce < b.ce : a.block < b.block;
  });
  return out;
}

// An empty log still becomes one whole unit, while a log that already fills its units does not
// grow: with a unit of 512, 0 gives 512, 512 stays and 513 gives 1024.
void PadTo(std::vector<uint8_t>& v, size_t unit) {
  const size_t size = v.empty() ? unit : (v.size() + unit - 1) / unit * unit;
  v.resize(size, 0);
}

std::vector<uint8_t> TemperatureLog(const BurnInPlan& p) {
  namespace t = rdtlog::temp;
  std::vector<uint8_t> v;
  for (int row = 0; row < p.rows; ++row) {
    for (int sensor = 1; sensor <= t::kSensors; ++sensor) {
      uint8_t r[t::kRecord] = {};
      r[t::kCycle] = static_cast<uint8_t>(1 + row / 2);
      // Two rows make a cycle, and the step sits in the high four bits with the sensor in the low
      // four: row 3, sensor 2 is cycle 2 with 0x22 here.
      r[t::kStepKind] = static_cast<uint8_t>(((row % 2 + 1) << 4) | sensor);
      r[t::kCode] = static_cast<uint8_t>(7 + (row + sensor) % 3);  // 30 to 50 degrees
      Append(v, r, sizeof r);
    }
    uint8_t r[t::kRecord] = {};
    r[t::kCycle] = static_cast<uint8_t>(1 + row / 2);
    r[t::kStepKind] = static_cast<uint8_t>(((row % 2 + 1) << 4) | t::kRowEnd);
    // Multiplied in 64 bits because a long test times its row count can pass 32 bits. The last row
    // comes out at exactly flashMs.
    PutLe32(r + t::kTimeMs, static_cast<uint32_t>(static_cast<uint64_t>(p.flashMs) * (row + 1) / p.rows));
    Append(v, r, sizeof r);
  }
  Append(v, rdtlog::kEndAA55, sizeof rdtlog::kEndAA55);
  // The burn-in info record behind the marker, at a record start.
  namespace i = rdtinfo;
  // Must stay the last thing in this log: BuildBurnInLogs finds its offset by subtracting the
  // record size from the log's length.
  uint8_t info[i::kSize] = {};
  std::memcpy(info, "QXRT", 4);
  info[i::kResult] = p.result;
  // The count goes in one byte higher: 3 bad blocks give 0x300, stored as 00 03 00 00. Type 1
  // entries of the plan are counted too.
  PutLe32(info + i::kBadBlocks, static_cast<uint32_t>(p.badBlocks.size()) * 256);
  info[i::kMinTemperature] = 30;
  info[i::kMaxTemperature] = 50;
  info[i::kTemperature] = 40;
  std::memcpy(info + i::kFwVersion, "R103", 4);
  info[i::kLoopsSet] = p.loops;
  info[i::kLoopsDone] = p.loops;
  info[i::kSlcEcc] = 12;
  info[i::kTlcEcc] = 40;
  PutLe32(info + i::kTotalSeconds, (p.flashMs + p.dramMs) / 1000);
  Append(v, info, sizeof info);
  return v;
}

std::vector<uint8_t> DramLog(const BurnInPlan& p) {
  namespace s = rdtlog::sdr;
  std::vector<uint8_t> v;
  if (p.dramTested) {
    for (int n = 0; n < 2; ++n) {
      uint8_t r[s::kRecord] = {};
      // A failed DRAM test shows in the second record only; the first one passes in either case.
      r[s::kResult] = (!p.dramPassed && n == 1) ? 1 : 0;
      r[s::kCycle] = static_cast<uint8_t>(n + 1);
      r[s::kStep] = 0x10;
      r[s::kTempCode] = 8;
      // The second step takes the odd millisecond, so both add up to the whole: 1001 gives 500 and
      // 501.
      PutLe32(r + s::kTimeMs, p.dramMs / 2 + (n == 1 ? p.dramMs % 2 : 0));
      Append(v, r, sizeof r);
    }
  }
  // Written even when the DRAM was not tested; the log is then this marker alone.
  Append(v, rdtlog::kEndCC33, sizeof rdtlog::kEndCC33);
  return v;
}

std::vector<uint8_t> SpecialLog(const BurnInPlan& p) {
  namespace s = rdtlog::special;
  std::vector<uint8_t> v;
  for (const BurnInStlRecord& rec : p.stl) {
    uint8_t r[s::kRecord] = {};
    r[s::kType] = static_cast<uint8_t>(rec.type);
    r[s::kCe] = static_cast<uint8_t>(rec.ce);
    r[s::kChannel] = static_cast<uint8_t>(rec.channel);
    PutLe16(r + s::kBlock, 0x200);
    PutLe16(r + s::kPage, 7);
    r[s::kTemperature] = 45;
    PutLe16(r + s::kRawBits, rec.rawBits);
    r[s::kKind] = static_cast<uint8_t>(rec.kind);
    PutLe32(r + s::kProgramUs, 1500);
    PutLe16(r + s::kCycle, rec.cycle);
    Append(v, r, sizeof r);
  }
  Append(v, s::kEnd, sizeof s::kEnd);
  PadTo(v, rdtlog::kUnitBytes);
  return v;
}

std::vector<uint8_t> BadBlockLog(const BurnInPlan& p, const FlashGeometry& g,
                                 const std::vector<FactoryRecord>& factory) {
  namespace b = rdtlog::badblock;
  std::vector<uint8_t> v;
  // Loop marks and the end record go through the same lambda as bad blocks, with 0xFFFF as their
  // block, so everything up to the marker has one record size.
  auto record = [&](int type, int ce, int channel, int plane, uint16_t block, bool slc) {
    uint8_t r[b::kRecord] = {};
    r[b::kType] = static_cast<uint8_t>(type);
    r[b::kCe] = static_cast<uint8_t>(ce);
    r[b::kChannel] = static_cast<uint8_t>(channel);
    r[b::kTotalLoop] = p.loops;
    PutLe16(r + b::kBlock, block);
    PutLe16(r + b::kPage, 3);
    r[b::kRunLoop] = 1;
    r[b::kRunCycle] = 1;
    r[b::kStepStage] = 0x12;
    PutLe16(r + b::kOverBits, 0);
    r[b::kTimeStamp] = 0x10;
    r[b::kSlc] = slc ? 1 : 0;
    r[b::kPlane] = static_cast<uint8_t>(plane);
    Append(v, r, sizeof r);
  };
  for (const FactoryRecord& f : factory) record(1, f.ce, f.channel, f.plane, f.block, false);
  // Type 1 entries already came with the factory records.
  for (const BurnInBadBlock& bb : p.badBlocks)
    if (bb.type != 1) record(bb.type, bb.ce, bb.channel, bb.plane, bb.block, bb.slc);
  record(b::kTypeLoopMark, 0, 0, 0, 0xFFFF, false);
  record(b::kTypeEnd, 0, 0, 0, 0xFFFF, false);
  // The marker is padded to a full record, so stepping through the log by record size lands on it.
  uint8_t marker[b::kRecord] = {};
  std::memcpy(marker, rdtlog::kEndAA55, sizeof rdtlog::kEndAA55);
  Append(v, marker, sizeof marker);
  // The ECC-bit table at the next page boundary.
  const size_t page = static_cast<size_t>(g.pageKB) * 1024;
  // Rounds up to whole flash pages: with 16 KB pages, 500 bytes of records put the table at 16384.
  v.resize((v.size() + page - 1) / page * page, 0);
  Append(v, b::kEccTableMagic, sizeof b::kEccTableMagic);
  for (int ce = 0; ce < g.PresentCount(); ++ce) {
    const uint8_t entry[b::kEccEntry] = {static_cast<uint8_t>(ce), static_cast<uint8_t>(20 + ce), 0x20, 0x00};
    Append(v, entry, sizeof entry);
  }
  Append(v, b::kEccTableEnd, sizeof b::kEccTableEnd);
  PadTo(v, rdtlog::kUnitBytes);
  return v;
}

// The CE positions the drive's burn-in ran on: its record's CE map when the record
// says it ran with one (the dynamic-CE bit), else every fitted CE (0).
uint16_t BurnInCeMap(const DriveState& drive) { return drive.bbt.rdtDynamicCe ? drive.bbt.rdtCeMap : 0; }

// The plan time of the n-th of `count` events spread evenly over `spanMs`.
uint32_t EventTime(uint32_t spanMs, size_t n, size_t count) {
  // Dividing by count + 1 keeps events off both ends of the span and makes a count of 0 harmless:
  // 3 events over 4000 ms fall at 1000, 2000 and 3000.
  return static_cast<uint32_t>(static_cast<uint64_t>(spanMs) * (n + 1) / (count + 1));
}

std::vector<uint8_t> TemperatureLogSoFar(const BurnInPlan& p, uint32_t atMs) {
  namespace t = rdtlog::temp;
  std::vector<uint8_t> full = TemperatureLog(p);
  // Each row is its sensor records and its row end; the rows are those of the
  // finished log whose time the run reached.
  const size_t rowBytes = static_cast<size_t>(t::kSensors + 1) * t::kRecord;
  int rows = 0;
  // Uses the same formula as the row-end record's time, so a row appears once its own stamp is
  // reached: with 1000 ms and 4 rows, time 600 gives 2 rows (250 and 500).
  while (rows < p.rows &&
         static_cast<uint64_t>(p.flashMs) * static_cast<uint64_t>(rows + 1) / static_cast<uint64_t>(p.rows) <= atMs)
    ++rows;
  std::vector<uint8_t> v(full.begin(), full.begin() + static_cast<long>(rowBytes * static_cast<size_t>(rows)));
  // The cut falls before the finished log's marker, so a new one is added; no info record follows
  // it.
  Append(v, rdtlog::kEndAA55, sizeof rdtlog::kEndAA55);
  return v;
}

std::vector<uint8_t> DramLogSoFar(const BurnInPlan& p, uint32_t atMs) {
  namespace s = rdtlog::sdr;
  std::vector<uint8_t> full = DramLog(p);
  std::vector<uint8_t> v;
  if (p.dramTested) {
    // The DRAM test follows the flash test; a record is written when its step ends.
    for (size_t n = 0; n < 2; ++n) {
      // With flashMs 1000 and dramMs 400 the steps end at 1200 and 1400, so at time 1300 only the
      // first record is there.
      const uint64_t end = uint64_t{p.flashMs} + uint64_t{p.dramMs} * (n + 1) / 2;
      if (end > atMs) break;
      v.insert(v.end(), full.begin() + static_cast<long>(n * s::kRecord),
               full.begin() + static_cast<long>((n + 1) * s::kRecord));
    }
  }
  Append(v, rdtlog::kEndCC33, sizeof rdtlog::kEndCC33);
  return v;
}

std::vector<uint8_t> SpecialLogSoFar(const BurnInPlan& p, uint32_t atMs) {
  // Works on a copy of the plan, but times each record by the full plan's count, so that a
  // record's time does not depend on how many have been reached.
  BurnInPlan reached = p;
  reached.stl.clear();
  for (size_t n = 0; n < p.stl.size(); ++n)
    if (EventTime(p.flashMs, n, p.stl.size()) <= atMs) reached.stl.push_back(p.stl[n]);
  return SpecialLog(reached);
}

std::vector<uint8_t> BadBlockLogSoFar(const BurnInPlan& p, const std::vector<FactoryRecord>& factory, uint32_t atMs) {
  namespace b = rdtlog::badblock;
  std::vector<uint8_t> v;
  // At least 1, as it is used as a divisor below.
  const int loops = std::max<int>(p.loops, 1);
  auto record = [&](int type, int ce, int channel, int plane, uint16_t block, bool slc, int runLoop) {
    uint8_t r[b::kRecord] = {};
    r[b::kType] = static_cast<uint8_t>(type);
    r[b::kCe] = static_cast<uint8_t>(ce);
    r[b::kChannel] = static_cast<uint8_t>(channel);
    r[b::kTotalLoop] = p.loops;
    PutLe16(r + b::kBlock, block);
    PutLe16(r + b::kPage, 3);
    r[b::kRunLoop] = static_cast<uint8_t>(runLoop);
    r[b::kRunCycle] = 1;
    r[b::kStepStage] = 0x12;
    r[b::kTimeStamp] = 0x10;
    r[b::kSlc] = slc ? 1 : 0;
    r[b::kPlane] = static_cast<uint8_t>(plane);
    Append(v, r, sizeof r);
  };
  // The loop a plan time falls in (1-based).
  auto loopAt = [&](uint32_t ms) {
    // With 1000 ms and 4 loops, time 300 is in loop 2. Time 1000 would give 5 and is capped to 4.
    const uint64_t loop = p.flashMs == 0 ? 1 : uint64_t{ms} * static_cast<uint64_t>(loops) / p.flashMs + 1;
    return static_cast<int>(std::min<uint64_t>(loop, static_cast<uint64_t>(loops)));
  };
  for (const FactoryRecord& f : factory) record(1, f.ce, f.channel, f.plane, f.block, false, 1);
  // Bad blocks and loop marks in the order the run wrote them.
  const size_t found = BurnInBadBlocksFound(p, atMs);
  // Carries on from loop to loop, so each bad block is written once.
  size_t next = 0;
  for (int loop = 1; loop <= loops; ++loop) {
    const uint64_t loopEnd = uint64_t{p.flashMs} * static_cast<uint64_t>(loop) / static_cast<uint64_t>(loops);
    // With 1000 ms, 2 loops and 4 bad blocks (200, 400, 600, 800), time 700 gives two blocks, the
    // mark of loop 1, then the third block.
    for (; next < found && EventTime(p.flashMs, next, p.badBlocks.size()) <= loopEnd; ++next) {
      const BurnInBadBlock& bb = p.badBlocks[next];
      if (bb.type == 1) continue;  // among the factory records
      record(bb.type, bb.ce, bb.channel, bb.plane, bb.block, bb.slc,
             loopAt(EventTime(p.flashMs, next, p.badBlocks.size())));
    }
    // Checked after the loop's blocks are written: a loop still running shows its finds but has no
    // mark yet.
    if (loopEnd > atMs) break;
    record(b::kTypeLoopMark, 0, 0, 0, 0xFFFF, false, loop);
  }
  uint8_t marker[b::kRecord] = {};
  std::memcpy(marker, rdtlog::kEndAA55, sizeof rdtlog::kEndAA55);
  Append(v, marker, sizeof marker);
  PadTo(v, rdtlog::kUnitBytes);
  return v;
}

}  // namespace

uint32_t BurnInPlanTime(const BurnInPlan& plan, uint32_t durationMs, uint64_t elapsedMs) {
  // Scales real time to plan time: for a plan of 10000 ms run in 2000 ms, 500 ms elapsed is plan
  // time 2500. A duration of 0 counts as already finished.
  const uint64_t total = uint64_t{plan.flashMs} + uint64_t{plan.dramMs};
  if (durationMs == 0 || elapsedMs >= durationMs) return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
  return static_cast<uint32_t>(total * elapsedMs / durationMs);
}

// Event times never decrease along the plan, so counting can stop at the first one not reached.
// Type 1 entries count as well.
size_t BurnInBadBlocksFound(const BurnInPlan& plan, uint32_t atMs) {
  size_t found = 0;
  while (found < plan.badBlocks.size() && EventTime(plan.flashMs, found, plan.badBlocks.size()) <= atMs) ++found;
  return found;
}

BurnInLogs BuildBurnInLogsSoFar(const BurnInPlan& plan, const DriveState& drive, uint32_t atMs) {
  BurnInLogs logs;
  logs.temperature = TemperatureLogSoFar(plan, atMs);
  logs.dram = DramLogSoFar(plan, atMs);
  logs.special = SpecialLogSoFar(plan, atMs);
  logs.badBlock =
      BadBlockLogSoFar(plan, FactoryRecords(plan, drive.geometry, drive.factoryBadBlocks, BurnInCeMap(drive)), atMs);
  return logs;
}

BurnInLogs BuildBurnInLogs(const BurnInPlan& plan, const FlashGeometry& geometry, const FactoryBadBlocks& factory,
                           uint16_t ceMap) {
  BurnInLogs logs;
  logs.temperature = TemperatureLog(plan);
  logs.infoAt = static_cast<long>(logs.temperature.size() - rdtinfo::kSize);
  logs.dram = DramLog(plan);
  logs.special = SpecialLog(plan);
  logs.badBlock = BadBlockLog(plan, geometry, FactoryRecords(plan, geometry, factory, ceMap));
  return logs;
}

// Without a drive there is no factory list, so one is made up with just the opening factory
// record's block on each fitted CE, and the map of 0 admits them all.
BurnInLogs BuildBurnInLogs(const BurnInPlan& plan, const FlashGeometry& geometry) {
  FactoryBadBlocks factory;
  if (kBurnInFactoryRecordBlock < geometry.BlocksPerCe()) {
    for (int n = 0; n < geometry.PresentCount(); ++n) {
      const int position = BurnInCePosition(geometry, n, BurnInChannel(geometry, n));
      if (position >= 0) factory.Add(position, kBurnInFactoryRecordBlock);
    }
  }
  return BuildBurnInLogs(plan, geometry, factory, 0);
}

BurnInLogs BuildBurnInLogs(const BurnInPlan& plan, const DriveState& drive) {
  return BuildBurnInLogs(plan, drive.geometry, drive.factoryBadBlocks, BurnInCeMap(drive));
}

}  // namespace sim
