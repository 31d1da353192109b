// The drive's bad-block table records (device formats, little-endian; their byte
// places in device/layouts/BbtTableLayout.h and device/layouts/RdtInfoLayout.h):
//
//   BBTParameter (64 bytes)  "DBTP"; CE map (one code per CE slot 0-31, 63 = none);
//                            the table's geometry; the table length in sectors.
//   RDTInfo (64 bytes)       "QXRT"; the record of the last burn-in run, which also
//                            carries the table's CRC-16/GENIBUS.
//   mark byte                one per (block row, die, unit, plane) of the table.
//
// BbtLayout maps a (CE slot, die loop index, block row, plane) to its mark byte and
// to its 16-bit block address. Every value comes from the drive's header, so every
// step checks that it fits: a slot or die that does not resolve, or a mark outside
// the table, is reported instead of being read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "device/ByteOrder.h"
#include "device/layouts/BbtTableLayout.h"

namespace bbt {

inline constexpr size_t kRecordSize = bbtheader::kSize;  // the header, and the burn-in record beside it
inline constexpr size_t kSectorSize = 512;
inline constexpr uint8_t kNoCe = bbtheader::kNoCe;
inline constexpr int kHeaderSlots = bbtheader::kCeSlots;

inline constexpr uint8_t kMarkEarly = bbtmark::kEarly;
inline constexpr uint8_t kMarkRdt = bbtmark::kRdt;
inline constexpr uint8_t kMarkLater = bbtmark::kLater;
inline constexpr uint8_t kCauseRead = bbtmark::kCauseRead;
inline constexpr uint8_t kCauseProgram = bbtmark::kCauseProgram;
inline constexpr uint8_t kCauseErase = bbtmark::kCauseErase;
inline constexpr uint8_t kCauseRaid = bbtmark::kCauseRaid;
inline constexpr uint8_t kCauseBits = bbtmark::kCauseBits;

bool HasParameterMagic(const uint8_t* header);  // "DBTP"
bool HasRdtMagic(const uint8_t* record);        // "QXRT"
void SetRdtMagic(uint8_t* record);

// The table length in 512-byte sectors, as the header gives it.
inline uint16_t TableSectors(const uint8_t* header) { return byteorder::GetLe16(header + bbtheader::kLengthSectors); }

// CRC-16/GENIBUS of the table, as the drive keeps it in RDTInfo (rdtinfo::kTableCrc).
uint16_t TableChecksum(std::span<const uint8_t> bytes);

// What the engine knows of the drive's flash (system information and CE maps) that
// the table operations need.
struct DriveGeometry {
  int ceCount = 0;        // flash number
  int ceAddressMode = 1;  // 1 or 2
  int diesPerFlash = 0;
  int planesPerDie = 1;
  uint32_t physicalBlocks = 0;  // system information bytes 208-211
  uint32_t pageBytes = 2048;    // 16384, 8192, 4096 or 2048 by the page-size flags
  uint64_t ceBitmap = 0;        // CE positions 0-63
  bool dynamicCe = false;       // bad-block walks follow the CE bitmap
  uint16_t ceMap = 0;           // the UI's CE map, 0 = all CEs

  // Bytes the table CRC covers: physical blocks x flash number x planes per die.
  uint64_t CrcLength() const;
  // Whether CE slot s takes part in counting, listing all CEs and the text file
  // (the header's map byte is checked by the layout).
  bool AdmitsSlot(int slot) const;
};

// One (CE slot, die loop index) resolved against the header.
struct DieTarget {
  uint32_t die = 0;         // die within the table row
  uint32_t unit = 0;        // unit within the table row
  uint32_t dieGroup = 0;    // e of the block address
  uint64_t dieBase = 0;     // index of (row 0, this die, unit 0, plane 0)
  uint32_t unitPlane0 = 0;  // unit x planes: the unit's first plane in the row
  uint64_t span = 0;        // bytes of row 0 up to this target's last plane
};

class BbtLayout {
 public:
  // header: 64 bytes. ceAddressMode: 2 decodes the map bytes, any other value takes
  // them as they stand.
  BbtLayout(const uint8_t* header, int ceAddressMode);

  // The header's geometry can be walked (divisors and sizes nonzero). Problem()
  // tells what is wrong when not.
  bool Usable() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }

  uint8_t MapByte(int slot) const;  // kNoCe for slots outside 0-31
  bool SlotHasCe(int slot) const { return MapByte(slot) != kNoCe; }
  uint8_t CeCode(int slot) const;  // after the CE address mode

  // Resolves slot and die loop index; false with the reason when they do not
  // fit the header's row (unit or die outside it).
  bool Resolve(int slot, int dieIndex, DieTarget& target, std::string& why) const;

  // The unit's planes are numbered within a row modulo 256, as the drive does.
  uint64_t MarkIndex(const DieTarget& t, uint64_t row, uint32_t plane) const {
    return row * rowBytes_ + t.dieBase + ((t.unitPlane0 + plane) & 0xFF);
  }
  uint16_t BlockAddress(const DieTarget& t, uint64_t row, uint32_t plane) const;

  uint32_t RowsPerDie() const { return rows_; }
  uint32_t Planes() const { return planes_; }
  uint32_t UnitsPerRow() const { return units_; }
  uint32_t DiesPerRow() const { return dies_; }
  uint64_t RowBytes() const { return rowBytes_; }
  // Rows whose marks lie inside a table of `tableBytes` (at most RowsPerDie()).
  uint64_t RowsWithin(uint64_t tableBytes, const DieTarget& t) const;

 private:
  uint8_t map_[kHeaderSlots] = {};
  int ceAddressMode_ = 1;
  uint32_t rows_ = 0;
  uint32_t unitDivisor_ = 0;
  bool fold_ = false;
  uint32_t foldDivisor_ = 0;
  uint32_t units_ = 0;
  uint32_t dies_ = 0;
  uint32_t planes_ = 0;
  uint32_t stride_ = 0;
  uint64_t rowBytes_ = 0;
  std::string problem_;
};

// Which marks a count or listing takes: any bit of `include` and, when `exclude` is
// nonzero, none of its bits, then the extra rule.
enum class MarkExtra : uint8_t {
  None,
  NoReadProgramErase,  // none of 0x07
  NoCauseOrEarlyRdt,   // none of 0xC7
  NoCause,             // none of 0x0F
  Only0x38,
  Only0x88,
};

struct MarkFilter {
  uint8_t include = 0;
  uint8_t exclude = 0;
  MarkExtra extra = MarkExtra::None;
  bool Takes(uint8_t mark) const;
};

// CountBadBlocksPerCEDiePlane: flags bit 0 early, bit 1 by mark type.
MarkFilter CountFilter(uint8_t flags, uint8_t markType);
// ListBadBlocks: flags bit 0 early without cause, bit 1 by mark type.
MarkFilter ListFilter(uint8_t flags, uint8_t markType);

}  // namespace bbt
