// Bad-block table and burn-in info records: reading the header, the table and the
// burn-in record from the drive, writing the table and the record back, the table
// CRC, and counting and listing bad blocks of the table in m_BbtBuffer.
//
// Every number of the header comes from the drive. The walks resolve each CE slot
// and die against it (bbt::BbtLayout) and stay inside the table; whatever does not
// fit is left out and written to the report once per step.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "device/DriveCommand.h"
#include "device/layouts/RdtInfoLayout.h"
#include "engine/BbtWalk.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"

namespace {

// The largest piece of the table moved by one read, 65536 bytes. The transfer area must hold at
// least this much.
constexpr uint32_t kChunkSectors = 128;
constexpr uint32_t kSector = 512;
constexpr size_t kTransferClear = 16384;
constexpr const char* kReadFailed = "Issue Read BBT Command Failed !!!";
constexpr const char* kWriteFailed = "Issue Write BBT Command Failed !!!";

// Keeps a slot count from the caller within the slots a header can describe; a negative count
// walks nothing.
int SlotsToWalk(int slotCount) { return std::clamp(slotCount, 0, bbt::kHeaderSlots); }

}  // namespace

// Collects the drive values that the table code needs into one structure. An unset plane count
// becomes 1, and of several page size flags the largest wins, with 2048 bytes if none is set. The
// page size is therefore never 0, which the divisions in WriteBBT and GetBBTByteLength rely on.
bbt::DriveGeometry CMPEngine::BbtGeometry() const {
  const SystemInfoValues& si = m_Drive.systemInfo;
  bbt::DriveGeometry g;
  g.ceCount = m_Drive.ceCount;
  g.ceAddressMode = si.ceAddressMode;
  g.diesPerFlash = si.diesPerFlash;
  g.planesPerDie = si.planesPerDie > 0 ? si.planesPerDie : 1;
  g.physicalBlocks = si.totalBlocks;
  g.pageBytes = si.page16K ? 16384 : si.page8K ? 8192 : si.page4K ? 4096 : 2048;
  g.ceBitmap = si.ceBitmap;
  g.dynamicCe = si.dynamicCe;
  g.ceMap = m_Drive.ceMap;
  return g;
}

// ---- reading and writing the records ----

bool CMPEngine::ReadBBT(uint8_t* header64, uint16_t* checksum) {
  // The old table is released before anything is read, and m_BbtBuffer is filled only once every
  // chunk has arrived. A read that fails halfway therefore leaves no partial table for the
  // counting methods.
  FreeBBTBuffer();
  if (!SetAPKeyWithRetry(0, 300)) return FailAsStep('J');
  uint8_t* transfer = m_PageAreaBase[1].data();
  std::memset(transfer, 0, kTransferClear);
  // The third argument selects the record: 1 is the header, 0 the table and 2 the burn-in record.
  // For a table read the last argument is the offset in sectors.
  if (!m_Command->ReadBBT(transfer, 1, 1, 0)) {
    m_Result.message = kReadFailed;
    WriteReport(m_Result.message, true);
    return false;
  }
  std::memcpy(header64, transfer, bbt::kRecordSize);
  // A missing magic returns false without a message, unlike a failed command, which sets one.
  // header64 has already been overwritten with the bytes read.
  if (!bbt::HasParameterMagic(header64)) return false;
  WriteReport("Find BBT parameter", true);

  const uint32_t sectors = bbt::TableSectors(header64);
  std::vector<uint8_t> table(static_cast<size_t>(sectors) * kSector, 0xFF);
  const uint32_t chunkBytes = kChunkSectors * kSector;
  for (uint32_t done = 0; done < sectors; done += kChunkSectors) {
    // The last chunk may be short: 300 sectors are read as 128, 128 and 44.
    const uint32_t count = std::min(kChunkSectors, sectors - done);
    if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('T');
    // A whole chunk arrives into a cleared area, the remainder into one of 0xFF.
    std::memset(transfer, count == kChunkSectors ? 0x00 : 0xFF, chunkBytes);
    if (!m_Command->ReadBBT(transfer, count, 0, done)) {
      m_Result.message = kReadFailed;
      WriteReport(m_Result.message, true);
      return false;
    }
    std::memcpy(table.data() + static_cast<size_t>(done) * kSector, transfer, static_cast<size_t>(count) * kSector);
  }
  m_BbtBuffer = std::move(table);

  if (checksum) {
    // The CRC length follows from the drive geometry, while the buffer size follows from the
    // header, so the two can disagree. Without the limit below, the checksum would read past the
    // end of the buffer.
    uint64_t length = BbtGeometry().CrcLength();
    if (length > m_BbtBuffer.size()) {
      WriteReport(FormatText("BBT CRC length %llu is beyond the table of %zu bytes; the CRC covers the table",
                             static_cast<unsigned long long>(length), m_BbtBuffer.size()),
                  true);
      length = m_BbtBuffer.size();
    }
    *checksum = bbt::TableChecksum(std::span<const uint8_t>(m_BbtBuffer.data(), length));
    WriteReport(FormatText("Read BBT checksum:%x", *checksum), true);
  }
  return true;
}

// Writes the table page by page, then the burn-in record at the next page boundary behind it.
// rdtRecord64 may be null; if it is given, it is updated in place, so the caller gets back the
// record that was sent.
bool CMPEngine::WriteBBT(std::span<const uint8_t> table, uint8_t* rdtRecord64, const uint8_t* header64,
                         uint16_t* checksum) {
  const bbt::DriveGeometry g = BbtGeometry();
  const uint32_t pageSectors = g.pageBytes / kSector;
  const uint32_t sectors = bbt::TableSectors(header64);
  const uint64_t tableBytes = static_cast<uint64_t>(sectors) * kSector;
  // Checked before the first write, because the page writes below index the table by the header's
  // sector count and not by the size of the span.
  if (table.size() < tableBytes) {
    return FailStep(
        "F_T32", FormatText("BBT table holds %zu bytes, the BBT parameter asks for %u sectors", table.size(), sectors),
        true);
  }
  // With 16384-byte pages a page has 32 sectors. A table of 70 sectors gives 2 full pages and a
  // rest of 6, and the record goes to page 3, at byte 49152.
  const uint32_t fullPages = sectors / pageSectors;
  const uint32_t rest = sectors % pageSectors;
  const uint64_t recordOffset =
      static_cast<uint64_t>((sectors + pageSectors - 1) / pageSectors) * pageSectors * kSector;

  // Renews the key before each write. The offset here is in bytes, not in sectors as in ReadBBT.
  // It is computed in 64 bits, and one that does not fit the command's 32 bits fails instead of
  // wrapping round to a low address and overwriting the start of the table.
  auto writeSectors = [&](const uint8_t* data, uint32_t count, uint64_t byteOffset) {
    if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('T');
    if (byteOffset > UINT32_MAX || !m_Command->WriteBBT(data, count, 0, static_cast<uint32_t>(byteOffset))) {
      return FailStep("F_T32", kWriteFailed, true);
    }
    return true;
  };

  for (uint32_t i = 0; i < fullPages; ++i) {
    const uint64_t at = static_cast<uint64_t>(i) * pageSectors * kSector;
    if (!writeSectors(table.data() + at, pageSectors, at)) return false;
  }
  if (rest != 0) {
    const uint64_t at = static_cast<uint64_t>(fullPages) * pageSectors * kSector;
    if (!writeSectors(table.data() + at, rest, at)) return false;
  }

  uint8_t fresh[bbt::kRecordSize] = {};
  uint8_t* record = rdtRecord64 ? rdtRecord64 : fresh;
  // A record without the magic is cleared and started anew. One that has it keeps its fields, and
  // at most the CRC is replaced below.
  if (!rdtRecord64 || !bbt::HasRdtMagic(rdtRecord64)) {
    std::memset(record, 0, bbt::kRecordSize);
    bbt::SetRdtMagic(record);
  }
  if (checksum) {
    // Limited to the bytes the header declares, not to the whole span, as anything beyond them is
    // not written. ReadBBT limits its CRC to the same size, so both cover the same range.
    const uint64_t length = std::min<uint64_t>(g.CrcLength(), tableBytes);
    if (length < g.CrcLength()) {
      WriteReport(
          FormatText("BBT CRC length %llu is beyond the table of %llu bytes; the CRC covers the table",
                     static_cast<unsigned long long>(g.CrcLength()), static_cast<unsigned long long>(tableBytes)),
          true);
    }
    *checksum = bbt::TableChecksum(table.first(length));
    WriteReport(FormatText("Write BBT checksum:%x", *checksum), true);
    // The CRC goes into the record only when the caller asks for a checksum; otherwise the record
    // keeps the value it had, or 0 if it was started anew.
    byteorder::PutLe16(record + rdtinfo::kTableCrc, *checksum);
  }

  uint8_t* sector = m_PageAreaBase[1].data();
  // The drive takes whole sectors, so the short record is padded with zeros. It is sent last, when
  // all table pages have been written.
  std::memset(sector, 0, kSector);
  std::memcpy(sector, record, bbt::kRecordSize);
  return writeSectors(sector, 1, recordOffset);
}

// Fetches the burn-in record and reports the CRC stored in it. Nothing is computed here; the value
// can be compared with the one ReadBBT calculates from the table. As there, a missing magic
// returns false without a message.
bool CMPEngine::ReadRDTInfo(uint8_t* record64, uint16_t* checksum) {
  if (!SetAPKeyWithRetry(0, 300)) return FailAsStep('J');
  uint8_t* transfer = m_PageAreaBase[1].data();
  std::memset(transfer, 0, kTransferClear);
  if (!m_Command->ReadBBT(transfer, 1, 2, 0)) {
    m_Result.message = "Issue ReadRDTInfo Command Failed !!!";
    WriteReport(m_Result.message, true);
    return false;
  }
  std::memcpy(record64, transfer, bbt::kRecordSize);
  if (!bbt::HasRdtMagic(record64)) return false;
  WriteReport("Find RDT Info", true);
  const uint16_t stored = byteorder::GetLe16(record64 + rdtinfo::kTableCrc);
  if (checksum) *checksum = stored;
  WriteReport(FormatText("BBT check sum from RDT:%x", stored), true);
  const uint32_t status = byteorder::GetLe32(record64 + rdtinfo::kStatus);
  WriteReport(FormatText("RDT_BuildBBT:%x", (status & rdtinfo::kStatusBuildBbt) ? 1 : 0), true);
  return true;
}

// With a header the length is the declared table size. Without one it is estimated from the
// geometry and rounded up to whole pages: 20000 bytes with 16384-byte pages give 32768.
uint64_t CMPEngine::GetBBTByteLength(const uint8_t* header64) const {
  if (header64) return static_cast<uint64_t>(bbt::TableSectors(header64)) * kSector;
  const bbt::DriveGeometry g = BbtGeometry();
  const uint64_t bytes = g.CrcLength();
  return (bytes + g.pageBytes - 1) / g.pageBytes * g.pageBytes;
}

// ---- counting and listing ----

void CMPEngine::CountBadBlocksPerCEDiePlane(BadBlockCounters& counters, int slotCount, const uint8_t* header64,
                                            uint8_t flags, uint8_t markType) {
  // Cleared before the early return below, so a filter that takes no marks yields zeros and not
  // old counts.
  std::memset(counters, 0, sizeof(BadBlockCounters));
  const bbt::MarkFilter filter = bbt::CountFilter(flags, markType);
  if (filter.include == 0) return;
  const bbt::DriveGeometry g = BbtGeometry();
  const bbt::BbtLayout layout(header64, g.ceAddressMode);
  bbt::WalkNotes notes;
  // The counters have room for 16 dies and 4 planes per slot. Larger drives are counted up to that
  // size and the cut is noted in the report.
  const int dies = std::min(g.diesPerFlash, 16);
  if (g.diesPerFlash > 16) notes.Add(FormatText("BBT count: %d dies per flash, counted up to 16", g.diesPerFlash));
  if (layout.Planes() > 4) notes.Add(FormatText("BBT count: %u planes, counted up to 4", layout.Planes()));
  bbt::DieWalkMemo<std::array<int32_t, 4>> memo(layout, m_BbtBuffer.size());
  for (int s = 0; s < SlotsToWalk(slotCount); ++s) {
    // A slot is counted only if the header assigns a CE to it and the drive geometry admits it as
    // well.
    if (!layout.SlotHasCe(s) || !g.AdmitsSlot(s)) continue;
    for (int j = 0; j < dies; ++j) {
      const auto* perPlane =
          memo.Get(s, j, notes, [&](auto& r, const bbt::DieTarget&, uint64_t, uint32_t p, uint64_t at) {
            // The visitor touches only the tally it is given; the sums are added to the counters
            // outside it. The plane test protects the four entries of the tally when the table has
            // more planes.
            if (p < 4 && filter.Takes(m_BbtBuffer[at])) ++r[p];
          });
      // No tally comes back for a die that cannot be walked. It adds nothing, and the remaining
      // dies are still counted.
      if (!perPlane) continue;
      for (int p = 0; p < 4; ++p) counters[s][j][p] += (*perPlane)[p];
    }
  }
  notes.Flush(*this);
}

// Fills four totals: blocks with the early mark, blocks with the burn-in mark, blocks with some
// other cause, and the remainder. A block with both of the first two marks is in both totals,
// while the third takes only blocks with neither.
void CMPEngine::CountBadBlockTotals(uint32_t (&counts)[4], int slotCount, const uint8_t* header64) {
  counts[0] = counts[1] = counts[2] = counts[3] = 0;
  const bbt::DriveGeometry g = BbtGeometry();
  const bbt::BbtLayout layout(header64, g.ceAddressMode);
  bbt::WalkNotes notes;
  bbt::DieWalkMemo<std::array<uint32_t, 3>> memo(layout, m_BbtBuffer.size());
  for (int s = 0; s < SlotsToWalk(slotCount); ++s) {
    if (!layout.SlotHasCe(s) || !g.AdmitsSlot(s)) continue;
    for (int j = 0; j < g.diesPerFlash; ++j) {
      const auto* die = memo.Get(s, j, notes, [&](auto& r, const bbt::DieTarget&, uint64_t, uint32_t, uint64_t at) {
        const uint8_t mark = m_BbtBuffer[at];
        if (mark & bbt::kMarkEarly) ++r[0];
        if (mark & bbt::kMarkRdt) ++r[1];
        if ((mark & bbt::kCauseBits) && !(mark & (bbt::kMarkEarly | bbt::kMarkRdt))) ++r[2];
      });
      if (!die) continue;
      for (int k = 0; k < 3; ++k) counts[k] += (*die)[k];
    }
  }
  // The number of blocks the whole table describes, taken from the header layout and not from the
  // slots walked. Widened to 64 bits before multiplying, so that large headers do not overflow.
  const uint64_t all =
      static_cast<uint64_t>(layout.RowsPerDie()) * layout.Planes() * layout.DiesPerRow() * layout.UnitsPerRow();
  const uint64_t bad = static_cast<uint64_t>(counts[0]) + counts[1] + counts[2];
  // The comparison keeps the unsigned difference from wrapping to a huge number when the bad
  // totals reach or pass the table size.
  counts[3] = static_cast<uint32_t>(std::min<uint64_t>(all > bad ? all - bad : 0, UINT32_MAX));
  notes.Flush(*this);
}

// Counts the blocks of one CE slot, or of all slots when ceSlot is -1. A slot outside the walked
// range gives 0.
uint32_t CMPEngine::CountBadBlocksOfCE(int slotCount, int ceSlot, const uint8_t* header64, uint8_t include,
                                       uint8_t exclude) {
  bbt::MarkFilter filter{include, exclude, bbt::MarkExtra::None};
  // Just this pair of masks switches on an additional rule in the filter; every other pair is
  // judged by include and exclude alone.
  if (include == 0x08 && exclude == 0xC0) filter.extra = bbt::MarkExtra::NoCauseOrEarlyRdt;
  const bbt::DriveGeometry g = BbtGeometry();
  const bbt::BbtLayout layout(header64, g.ceAddressMode);
  bbt::WalkNotes notes;
  uint32_t count = 0;
  bbt::DieWalkMemo<uint32_t> memo(layout, m_BbtBuffer.size());
  for (int s = 0; s < SlotsToWalk(slotCount); ++s) {
    if (ceSlot != -1 && s != ceSlot) continue;
    if (!layout.SlotHasCe(s) || !g.AdmitsSlot(s)) continue;
    for (int j = 0; j < g.diesPerFlash; ++j) {
      const uint32_t* die =
          memo.Get(s, j, notes, [&](uint32_t& r, const bbt::DieTarget&, uint64_t, uint32_t, uint64_t at) {
            if (filter.Takes(m_BbtBuffer[at])) ++r;
          });
      if (die) count += *die;
    }
  }
  notes.Flush(*this);
  return count;
}

namespace {

// Appends block addresses of the marks `filter` takes; at most the list's size.
template <typename Filter>
size_t ListDie(const bbt::BbtLayout& layout, std::span<const uint8_t> table, std::span<uint16_t> list, int slot,
               int die, bbt::WalkNotes& notes, Filter takes) {
  // Entries that are not used stay 0xFFFF, which lets a caller that gets no count find the end of
  // the list.
  std::fill(list.begin(), list.end(), static_cast<uint16_t>(0xFFFF));
  size_t n = 0;
  bool full = false;
  bbt::WalkDie(layout, table.size(), slot, die, notes,
               [&](const bbt::DieTarget& t, uint64_t row, uint32_t p, uint64_t at) {
                 if (!takes(table[at])) return;
                 // The walk goes on after the list is full but only remembers the fact, so a
                 // single note is written however many blocks are left out.
                 if (n >= list.size()) {
                   full = true;
                   return;
                 }
                 list[n++] = layout.BlockAddress(t, row, p);
               });
  if (full) {
    notes.Add(FormatText("BBT list of CE slot %d die %d is full at %zu blocks; further blocks left out", slot, die,
                         list.size()));
  }
  return n;
}

}  // namespace

// Lists the marked blocks of one die, in walk order. No count is returned: the list ends at the
// first 0xFFFF or at its last entry.
void CMPEngine::ListBadBlocks(std::span<uint16_t> list, int ceSlot, int die, const uint8_t* header64, uint8_t flags,
                              uint8_t markType) {
  const bbt::BbtLayout layout(header64, BbtGeometry().ceAddressMode);
  // This return comes before the list is filled with 0xFFFF, so for a slot without a CE the
  // caller's contents stay as they were.
  if (!layout.SlotHasCe(ceSlot)) return;
  const bbt::MarkFilter filter = bbt::ListFilter(flags, markType);
  bbt::WalkNotes notes;
  // The span is cut to kBbtListEntries, or to its own size if it is smaller, since first() must
  // not be asked for more than the span holds.
  ListDie(layout, m_BbtBuffer, list.first(std::min(list.size(), kBbtListEntries)), ceSlot, die, notes,
          [&](uint8_t mark) { return filter.Takes(mark); });
  notes.Flush(*this);
}

// Like ListBadBlocks, but with plain bit masks and an optional count. For a slot without a CE
// neither the list nor the count is written, so the caller must set both beforehand.
void CMPEngine::ListBadBlocksByMask(std::span<uint16_t> list, int* count, int ceSlot, int die, const uint8_t* header64,
                                    uint8_t category, uint8_t cause) {
  const bbt::BbtLayout layout(header64, BbtGeometry().ceAddressMode);
  if (!layout.SlotHasCe(ceSlot)) return;
  bbt::WalkNotes notes;
  // A mark needs at least one category bit and, unless cause is 0, at least one cause bit. With
  // category 0x03 and cause 0x10, the mark 0x11 is listed and 0x01 is not; with cause 0 both are.
  size_t n = ListDie(layout, m_BbtBuffer, list.first(std::min(list.size(), kBbtListEntries)), ceSlot, die, notes,
                     [&](uint8_t mark) { return (mark & category) != 0 && (cause == 0 || (mark & cause) != 0); });
  if (count) *count = static_cast<int>(n);
  notes.Flush(*this);
}
