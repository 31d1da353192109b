#include "sim/BbtRegion.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "device/Crc16.h"
#include "device/layouts/BbtTableLayout.h"
#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/SystemInfoLayout.h"
#include "sim/DriveState.h"
#include "sim/SimBytes.h"

namespace sim {
namespace {

constexpr int kHeaderSlots = bbtheader::kCeSlots;
constexpr uint8_t kNoCe = bbtheader::kNoCe;
constexpr uint8_t kFactoryBad = bbtmark::kEarly;

struct TableShape {
  std::vector<int> unitOf;  // per CE position 0-31: its unit, -1 when absent
  uint32_t units = 0;
  uint32_t dies = 0;
  uint32_t planes = 0;
  uint32_t rows = 0;  // block rows per die
};

TableShape ShapeOf(const FlashGeometry& g) {
  TableShape s;
  s.unitOf.assign(kHeaderSlots, -1);
  uint64_t present = g.PresentBitmap();
  for (int ce = 0; ce < kHeaderSlots; ++ce) {
    if ((present >> ce) & 1) s.unitOf[ce] = static_cast<int>(s.units++);
  }
  s.dies = std::max<uint32_t>(g.diesPerCe, 1);
  s.planes = std::max<uint32_t>(g.planesPerDie, 1);
  s.rows = (g.blocksPerDie + s.planes - 1) / s.planes;
  return s;
}

// Map byte that the CE address mode decodes to `code`: mode 2 reads a byte v as
// (v div 8) + (v mod 8) x 2.
uint8_t MapByteFor(uint32_t code, uint8_t addressMode) {
  if (addressMode != 2) return static_cast<uint8_t>(code);
  uint32_t low = std::min<uint32_t>(7, code / 2);
  uint32_t high = code - 2 * low;
  return static_cast<uint8_t>(high * 8 + low);
}

// Bytes of the table in the region's area (the record sector follows them).
size_t TableBytes(const BbtRegion& r) { return size_t{r.recordSector} * kBbtSector; }

// Only a burn-in that ended builds the table its record names: a drive whose
// burn-in the line has still to run, or whose scenario has it under way (its logs
// carry the start mark alone), gets the bit from the end of that run.
bool BurnInStillToEnd(const DriveState& state) {
  const BurnInRun& run = state.burnInRun;
  return (run.planned && !run.finished) || state.burnInMarks == identify::kBurnInStartMark;
}

}  // namespace

uint32_t BbtCrcLength(const DriveState& state) {
  const FlashGeometry& g = state.geometry;
  // The burn-in that ran with a dynamic CE map counted the CEs of that map.
  const int ces = state.bbt.rdtDynamicCe ? std::popcount(state.bbt.rdtCeMap) : g.PresentCount();
  uint64_t n =
      static_cast<uint64_t>(g.PhysicalBlocks()) * static_cast<uint64_t>(ces) * std::max<uint32_t>(g.planesPerDie, 1);
  return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFull));
}

long long BbtMarkIndex(const DriveState& state, int ce, uint32_t block) {
  if (ce < 0 || ce >= kHeaderSlots) return -1;
  TableShape s = ShapeOf(state.geometry);
  if (s.unitOf[ce] < 0 || state.geometry.blocksPerDie == 0) return -1;
  uint32_t die = block / state.geometry.blocksPerDie;
  uint32_t inDie = block % state.geometry.blocksPerDie;
  if (die >= s.dies) return -1;
  uint64_t rowBytes = static_cast<uint64_t>(s.units) * s.dies * s.planes;
  return static_cast<long long>((inDie / s.planes) * rowBytes + static_cast<uint64_t>(die) * s.units * s.planes +
                                static_cast<uint64_t>(s.unitOf[ce]) * s.planes + inDie % s.planes);
}

uint16_t BbtTableCrc(const DriveState& state) {
  const BbtRegion& r = state.bbt;
  uint32_t tableBytes = r.recordSector * kBbtSector;
  if (r.area.size() < tableBytes) tableBytes = static_cast<uint32_t>(r.area.size());
  uint32_t n = std::min(BbtCrcLength(state), tableBytes);
  return Crc16CcittBuffer(r.area.data(), n, 0xFFFF, true);
}

void EnsureBbtRegion(DriveState& state) {
  BbtRegion& r = state.bbt;
  if (r.built) return;
  const FlashGeometry& g = state.geometry;
  const TableShape s = ShapeOf(g);
  const uint32_t pageBytes = std::max<uint32_t>(g.pageKB, 2) * 1024;
  const uint32_t pageSectors = pageBytes / kBbtSector;

  uint32_t sectors = r.tableSectors;
  if (sectors == 0) {
    uint64_t bytes = BbtCrcLength(state);
    uint64_t marks = static_cast<uint64_t>(s.rows) * s.units * s.dies * s.planes;
    bytes = std::max(bytes, marks);
    bytes = (bytes + pageBytes - 1) / pageBytes * pageBytes;
    sectors = static_cast<uint32_t>(std::min<uint64_t>(bytes / kBbtSector, 0xFFFF));
  }
  r.tableSectors = sectors;
  r.recordSector = (sectors + pageSectors - 1) / pageSectors * pageSectors;

  r.header.assign(kBbtSector, 0);
  uint8_t* h = r.header.data();
  using namespace bbtheader;
  std::memcpy(h + kMagic, state.stateFaults.count("bbt-bad-header") ? "DBTX" : "DBTP", kMagicLength);
  // With the system information's dynamic-CE flag a slot is a CE position; without
  // it slot s is the (s+1)-th present CE, so the slots are the units in order.
  const auto flag = state.sysInfoBytes.find(sysinfo::kDynamicCe);
  const bool slotIsPosition = flag != state.sysInfoBytes.end() && flag->second != 0;
  for (int slot = 0; slot < kHeaderSlots; ++slot) {
    const int unit = slotIsPosition ? s.unitOf[slot] : (slot < static_cast<int>(s.units) ? slot : -1);
    h[kCeMap + slot] = unit < 0 ? kNoCe : MapByteFor(static_cast<uint32_t>(unit), g.ceAddressMode);
  }
  PutLe32(h + kRowsPerDie, s.rows);
  h[kUnitDivisor] = static_cast<uint8_t>(s.units);
  h[kFoldFlag] = 0;
  h[kFoldDivisor] = 1;
  h[kUnitsPerRow] = static_cast<uint8_t>(s.units);
  h[kDiesPerRow] = static_cast<uint8_t>(s.dies);
  h[kPlanes] = static_cast<uint8_t>(s.planes);
  PutLe16(h + kLengthSectors, static_cast<uint16_t>(sectors));
  PutLe16(h + kBlockStride, static_cast<uint16_t>(s.rows));

  r.area.assign(static_cast<size_t>(r.recordSector + 1) * kBbtSector, 0);
  auto mark = [&](int ce, uint32_t block, uint8_t bits) {
    long long at = BbtMarkIndex(state, ce, block);
    if (at >= 0 && static_cast<uint64_t>(at) < static_cast<uint64_t>(sectors) * kBbtSector) {
      r.area[static_cast<size_t>(at)] |= bits;
    }
  };
  state.factoryBadBlocks.ForEach(state.geometry, [&](int ce, uint32_t block) { mark(ce, block, kFactoryBad); });
  for (const auto& [key, bits] : r.marks) mark(static_cast<int>(key >> 32), static_cast<uint32_t>(key), bits);
  r.built = true;

  uint8_t* rec = r.area.data() + static_cast<size_t>(r.recordSector) * kBbtSector;
  if (!state.stateFaults.count("rdt-no-record")) {
    namespace i = rdtinfo;
    std::memcpy(rec + i::kMagic, "QXRT", 4);
    if (r.rdtDynamicCe) PutLe16(rec + i::kFlags, i::kFlagDynamicCe);
    if (!state.stateFaults.count("rdt-not-built") && !BurnInStillToEnd(state))
      PutLe32(rec + i::kStatus, i::kStatusBuildBbt);
    PutLe16(rec + i::kCeMap, r.rdtDynamicCe ? r.rdtCeMap : static_cast<uint16_t>(g.PresentBitmap() & 0xFFFF));
    rec[i::kMinTemperature] = 31;
    rec[i::kMaxTemperature] = 58;
    rec[i::kTemperature] = 45;
    std::memcpy(rec + i::kFwVersion, "R103", i::kFwVersionLength);
    rec[i::kLoopsSet] = 2;
    rec[i::kLoopsDone] = 2;
    rec[i::kSlcEcc] = 40;
    rec[i::kTlcEcc] = 72;
    PutLe32(rec + i::kTotalSeconds, 7384);  // 2:03:04
    PutLe16(rec + i::kTableCrc, BbtTableCrc(state));
  }
  if (state.stateFaults.count("bbt-bad-crc") && sectors > 0) r.area[0] ^= 0x01;
}

void RebuildBbtRegion(DriveState& state) {
  BbtRegion& r = state.bbt;
  // The blocks the table held stay bad: the new table carries their marks too.
  std::vector<uint8_t> kept;
  if (r.built) kept.assign(r.area.begin(), r.area.begin() + std::min<size_t>(r.area.size(), TableBytes(r)));
  r.built = false;
  EnsureBbtRegion(state);
  const size_t keptBytes = std::min(kept.size(), TableBytes(r));
  for (size_t i = 0; i < keptBytes; ++i) r.area[i] |= kept[i];
  uint8_t* rec = r.area.data() + static_cast<size_t>(r.recordSector) * kBbtSector;
  if (std::memcmp(rec + rdtinfo::kMagic, "QXRT", 4) == 0) {
    PutLe32(rec + rdtinfo::kStatus, GetLe32(rec + rdtinfo::kStatus) & ~rdtinfo::kStatusBuildBbt);
    PutLe16(rec + rdtinfo::kTableCrc, BbtTableCrc(state));
  }
}

}  // namespace sim
