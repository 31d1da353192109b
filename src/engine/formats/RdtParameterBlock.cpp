/*
 * Fills a zeroed 512-byte block from one Recipe and gathers the report text beside it, without
 * touching a device. Lay goes through the block group by group; an absent or out-of-range value
 * either leaves its bytes at zero or gets a fixed substitute, depending on the field. Order
 * matters where a byte is written twice and where the index of a report line is recorded. The
 * special tests near the end add their cost in log entries to a running sum, which is then held
 * against kMaxLogAmount.
 */
#include "engine/formats/RdtParameterBlock.h"

#include <cstring>

#include "device/ByteOrder.h"
#include "engine/FormatText.h"
#include "engine/formats/InfoBlockRules.h"

namespace rdtblock {

namespace {

using byteorder::PutLe16;
using byteorder::PutLe32;

// Cost of one special test in log entries.
long LogCost(const SpecialTest& t, int quantity, int geometryFactor) {
  // The division comes first and truncates, so only whole intervals count: 10 blocks, factor 4,
  // cycle 250 and interval 100 cost 10 * 4 * 2 = 80. An interval of 0 is counted as 1 to avoid
  // dividing by zero.
  return static_cast<long>(quantity) * geometryFactor * (t.cycle / (t.interval != 0 ? t.interval : 1));
}

// A fixed range includes both ends: start 10 and end 19 give 10 blocks.
int QuantityOf(const SpecialTest& t) { return (t.randomBlock & 1) ? t.quantity : t.end - t.start + 1; }
uint32_t RangeEnd(const SpecialTest& t, int value) { return (t.randomBlock & 1) ? 0u : static_cast<uint32_t>(value); }

}  // namespace

// Since 0 also becomes 100, a ratio left at the Recipe default of 0 is sent as 100 percent.
uint8_t Percent(int value) { return (value <= 0 || value > 100) ? 100 : static_cast<uint8_t>(value); }

Laid Lay(const Recipe& r) {
  Laid out;
  uint8_t* b = out.bytes.data();
  std::vector<std::string>& lines = out.lines;

  std::memcpy(b + kMagic, "RDT", 3);
  b[kFlashTest] = r.onlyFlash ? 0 : 1;
  if (r.cycle > 0) {
    // Cycle 5 gives h = 3, so 4 goes to kCycle and 3 to kCycleHalf. With a cycle of 0 or less both
    // fields stay 0.
    const uint32_t h = static_cast<uint32_t>((r.cycle + 1) / 2);
    PutLe32(b + kCycle, h + 1);
    PutLe32(b + kCycleHalf, h);
  }
  if (r.cycleSlc > 0) PutLe32(b + kCycleSlc, static_cast<uint32_t>((r.cycleSlc + 1) / 2));
  PutLe32(b + kStartWait, static_cast<uint32_t>(r.startWait));
  // An absent value and a given 0 look the same in the block, unlike the ECC threshold below,
  // where absent is 0xFFFF and 0 stays 0.
  if (r.firstLastBlock && *r.firstLastBlock != 0)
    PutLe16(b + kFirstLastBlock, static_cast<uint16_t>(*r.firstLastBlock));
  PutLe16(b + kEccThreshold, r.eccThreshold ? static_cast<uint16_t>(*r.eccThreshold) : 0xFFFF);
  lines.push_back(FormatText("     Setting ECC threshold= 0x%x",
                             r.eccThreshold ? static_cast<unsigned>(*r.eccThreshold & 0xFFFF) : 0xFFFFu));
  b[kReverseTest] = static_cast<uint8_t>(r.reverseTest);
  // Must follow the recipe's own value above: more than one cycle forces the byte to 1 whatever
  // the recipe says.
  if (r.cycle > 1) b[kReverseTest] = 1;
  b[kFlashInterface] = static_cast<uint8_t>(r.flashInterface);
  b[kFlashClock] = static_cast<uint8_t>(r.flashClock);
  lines.push_back(FormatText("RDT Flash Interface: %d, Flash Clock: %d", r.flashInterface, r.flashClock));
  b[kSdrTest] = r.onlySdr ? 0 : 1;
  b[kBurnIn] = r.burnIn ? 1 : 0;
  // When absent, the field stays 0 and no line is reported, whereas the general threshold is
  // reported in both cases.
  if (r.slcEccThreshold) {
    PutLe16(b + kSlcEccThreshold, static_cast<uint16_t>(*r.slcEccThreshold));
    lines.push_back(
        FormatText("     Setting SLC ECC threshold= 0x%x", static_cast<unsigned>(*r.slcEccThreshold & 0xFFFF)));
  }
  infoblock::PutAtaText(b + kSerial, kSerialLength, r.serialNumber, true);
  lines.push_back(FormatText("     Record SN on Log: %s", r.serialNumber.c_str()));

  b[kFlashDrive] = r.flashDrive;
  b[kPadDriveEnable] = r.padDriveEnable;
  std::memcpy(b + kPadDrives, r.padDrives.data(), kPadDriveCount);
  b[kFrameRead] = static_cast<uint8_t>(r.frameRead);
  // Three steps in rising priority: 1 by default, then a nonzero command value, then 1 again if
  // multi-plane is enabled. A command of 2 with the enable set therefore ends as 1.
  b[kMultiPlane] = 1;
  if (r.multiPlaneCmd != 0) b[kMultiPlane] = static_cast<uint8_t>(r.multiPlaneCmd);
  if (r.multiPlaneEnable) b[kMultiPlane] = 1;
  if (r.gpioMode) b[kGpioMode] = 1;
  if (r.rmaFlow) b[kRmaFlow] = 1;
  b[kPadOdtEnable] = r.padOdtEnable;
  b[kPadOdt] = r.padOdt;
  b[kFlashOdt] = r.flashOdt;

  // Timing values as in the info block.
  for (int c = 0; c < r.channels && c < 2; ++c) {
    // The loop stops at two channels because the scan arrays hold two entries; with fewer channels
    // the unused places stay 0.
    PutLe16(b + infoblock::kScanValueRe + 2 * c, static_cast<uint16_t>(r.scanValueRe[c]));
    PutLe16(b + infoblock::kScanValueWr + 2 * c, static_cast<uint16_t>(r.scanValueWr[c]));
  }
  b[infoblock::kReadDuty] = static_cast<uint8_t>(r.readMaxDuty[0]);
  b[infoblock::kReadDuty2] = static_cast<uint8_t>(r.readMaxDuty[1]);
  // Values outside 0-255 are dropped and leave the byte 0; a plain cast would turn 300 into 44.
  if (r.padValue0 >= 0 && r.padValue0 < 256) b[infoblock::kPadValue0] = static_cast<uint8_t>(r.padValue0);
  if (r.padValue1 >= 0 && r.padValue1 < 256) b[infoblock::kPadValue1] = static_cast<uint8_t>(r.padValue1);

  if (r.ceMap) {
    PutLe16(b + kCeMap, static_cast<uint16_t>(*r.ceMap));
    lines.push_back(FormatText("Set CE Map: %X", static_cast<unsigned>(*r.ceMap & 0xFFFF)));
  }
  b[kMaxEraseBad] = Percent(r.maxEraseBad);
  // The line prints the byte as laid, so a recipe value of 150 is reported as 100.
  lines.push_back(FormatText("RDT Max Erase bad block ratio: %d", b[kMaxEraseBad]));
  b[kMaxProgramBad] = Percent(r.maxProgramBad);
  lines.push_back(FormatText("RDT Max Program bad block ratio: %d", b[kMaxProgramBad]));

  for (size_t i = 0; i < kPatternCount; ++i) {
    // A pattern given as 0 is written as 0; only an absent one becomes all FF.
    if (r.patterns[i]) PutLe32(b + kPatterns + 4 * i, static_cast<uint32_t>(*r.patterns[i]));
    else std::memset(b + kPatterns + 4 * i, 0xFF, 4);
  }

  uint32_t flags = r.skipAndTestFlags;
  if (r.dynamicCe) flags |= kDynamicCe;
  if (r.cacheTest) flags |= kCacheTest;
  // The limit shares the word with the flag bits: the default 0x40, dynamic CE 0x80 and a limit of
  // 5 (0x5000) make 0x50C0.
  flags |= static_cast<uint32_t>(r.timeOutLimit) << kTimeOutLimitShift;
  PutLe32(b + kTestFlags, flags);
  lines.push_back(FormatText("RDT DynamicCE: %d", r.dynamicCe));
  lines.push_back(FormatText("RDT CacheTest: %d", r.cacheTest));
  b[kBoardType] = static_cast<uint8_t>(r.boardType);

  // Taken before the push, so it is the index the ratio line is about to get; a line pushed in
  // between would make it point at the wrong text.
  out.planeRatioLine = lines.size();
  b[kPlaneMaxBad] = Percent(r.planeMaxBad);
  lines.push_back(FormatText("RDT Max bad block ratio per plane: %d", b[kPlaneMaxBad]));
  b[kSlcBlockRatio] = Percent(r.slcBlockRatio);
  lines.push_back(FormatText("RDT SLC test blocks ratio: %d", b[kSlcBlockRatio]));
  b[kMaxReadBad] = Percent(r.maxReadBad);

  // Special tests of TLC drives, and the log amount they cost.
  bool special = false;
  if (r.tlc) {
    const SpecialTest& t = r.tlcSpecial;
    // A cycle of 0 means the test is not run: its fields stay 0 and it adds no cost.
    if (t.cycle != 0) {
      special = true;
      const int quantity = QuantityOf(t);
      PutLe16(b + kTlcCycle, static_cast<uint16_t>(t.cycle));
      PutLe16(b + kTlcInterval, static_cast<uint16_t>(t.interval));
      PutLe16(b + kTlcQuantity, static_cast<uint16_t>(quantity));
      PutLe16(b + kTlcStart, static_cast<uint16_t>(RangeEnd(t, t.start)));
      PutLe16(b + kTlcEnd, static_cast<uint16_t>(RangeEnd(t, t.end)));
      b[kEccBit] = static_cast<uint8_t>(r.eccBit);
      b[kRandomBlock] = static_cast<uint8_t>(t.randomBlock);
      b[kTlcWait] = static_cast<uint8_t>(t.waitTime);
      out.logAmount += LogCost(t, quantity, r.geometryFactor);
    }
    const SpecialTest& s = r.slcSpecial;
    if (s.cycle != 0) {
      special = true;
      const int quantity = QuantityOf(s);
      // The ECC bit and random-block bytes have one place for both tests, so when both run the
      // values written here are the ones that remain.
      b[kEccBit] = static_cast<uint8_t>(r.eccBit);
      b[kRandomBlock] = static_cast<uint8_t>(s.randomBlock);
      b[kSlcWait] = static_cast<uint8_t>(s.waitTime);
      b[kSlcCycle] = static_cast<uint8_t>(s.cycle);
      b[kSlcInterval] = static_cast<uint8_t>(s.interval);
      PutLe16(b + kSlcQuantity, static_cast<uint16_t>(quantity));
      PutLe16(b + kSlcStart, static_cast<uint16_t>(RangeEnd(s, s.start)));
      PutLe16(b + kSlcEnd, static_cast<uint16_t>(RangeEnd(s, s.end)));
      out.logAmount += LogCost(s, quantity, r.geometryFactor);
    }
  }
  if (r.portId) b[kPortId] |= 0x01;
  // Exactly 200000 still fits. 500 blocks with factor 16, cycle 3000 and interval 100 cost 500 *
  // 16 * 30 = 240000 and set the flag; the block is returned fully laid either way.
  out.logTooLarge = special && out.logAmount > kMaxLogAmount;
  return out;
}

}  // namespace rdtblock
