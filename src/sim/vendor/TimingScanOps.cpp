// The flash interface timing-window scan: 31/AA takes the 1024-byte pad and drive
// block, 31/21 writes one die's cache, 31/AB scans one bank and die on both
// channels at the duty in bits 8-11 of register 0x04002180 and leaves the reply at
// SRAM address 0 (read with 21/12). Each channel, bank and die has its own
// window (TimingScanState.h): the drive's window at the best duty, the maxima
// lower away from it and for a narrowed bank, edges lost by duty, bank and die.
#include <cstdlib>
#include <cstring>

#include "device/layouts/TimingScanLayout.h"
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult PadAndDriveOp(VendorCall& call) {
  if (!call.DataOut() || call.transfer.data == nullptr || call.transfer.length < padblock::kSize)
    return VendorResult::Abort;
  TimingScanState& t = call.state.timing;
  t.padBlock.assign(call.transfer.data, call.transfer.data + padblock::kSize);
  ++t.padBlocks;
  return VendorResult::Ok;
}

VendorResult CacheWriteFlashOp(VendorCall& call) {
  const FlashGeometry& g = call.state.geometry;
  const int banks = g.channels > 0 ? g.PresentCount() / g.channels : 0;
  if (!call.DataOut() || call.B8() >= g.channels || call.B9() >= banks || call.B7() >= g.diesPerCe)
    return VendorResult::Abort;
  ++call.state.timing.cacheWrites;
  return VendorResult::Ok;
}

VendorResult ScanSdllOp(VendorCall& call) {
  DriveState& s = call.state;
  TimingScanState& t = s.timing;
  const FlashGeometry& g = s.geometry;
  const int banks = g.channels > 0 ? g.PresentCount() / g.channels : 0;
  // The scan needs the pad settings and a die that exists.
  if (t.padBlocks == 0 || call.B9() >= banks || call.B7() >= g.diesPerCe) return VendorResult::Abort;
  auto it = s.registers.find(timingreg::kDutyA);
  const int duty =
      it == s.registers.end() ? 0 : static_cast<int>((it->second & timingreg::kDutyMask) >> timingreg::kDutyShift);
  const int bank = call.B9();
  const int die = call.B7();
  const int steps = std::abs(duty - t.bestDuty);
  auto lower = [](uint16_t value, int by) { return static_cast<uint16_t>(value > by ? value - by : 0); };
  t.sramZero.assign(512, 0);
  uint8_t* r = t.sramZero.data();
  for (int c = 0; c < sdllreply::kChannels; ++c) {
    int narrowedBy = 0;
    for (int d : {die, kEveryDie}) {
      const auto narrow = t.narrowed.find({c, bank, d});
      if (narrow != t.narrowed.end()) narrowedBy += narrow->second;
    }
    const uint16_t edges[kTimingEdges] = {t.readMin, lower(t.readMax, t.readDutyStep * steps + narrowedBy), t.writeMin,
                                          lower(t.writeMax, t.writeDutyStep * steps + narrowedBy)};
    for (int edge = 0; edge < kTimingEdges; ++edge) {
      const bool lost = t.lostEdges.count({duty, c, bank, die, edge}) != 0 ||
                        t.lostEdges.count({duty, c, bank, kEveryDie, edge}) != 0;
      PutLe16(r + sdllreply::EdgeOffset(c, edge), lost ? sdllreply::kEdgeNotFound : edges[edge]);
    }
    PutLe16(r + sdllreply::ReadDelayOffset(c), t.readDelay);
    PutLe16(r + sdllreply::WriteDelayOffset(c), t.writeDelay);
  }
  s.sramLatchAddress = 0;
  ++t.scans;
  t.scannedDuties.push_back(duty);
  return VendorResult::Ok;
}

}  // namespace sim
