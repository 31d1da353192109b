/*
 * Interprets bad-block table data: the magics and checksum that identify it, where a die's marks
 * lie in it, and which marks count. A BbtLayout is built from a parameter header and records a
 * problem if its geometry cannot be used. Resolve then turns a CE slot and die into a DieTarget,
 * which BlockAddress and RowsWithin take. Separately, CountFilter and ListFilter turn flags and a
 * mark type into a MarkFilter, whose Takes judges one mark byte.
 */
#include "engine/formats/BbtRecords.h"

#include <cstring>

#include "device/Crc16.h"
#include "engine/FormatText.h"

namespace bbt {

bool HasParameterMagic(const uint8_t* header) {
  return std::memcmp(header + bbtheader::kMagic, "DBTP", bbtheader::kMagicLength) == 0;
}
bool HasRdtMagic(const uint8_t* record) { return std::memcmp(record, "QXRT", 4) == 0; }
void SetRdtMagic(uint8_t* record) { std::memcpy(record, "QXRT", 4); }

uint16_t TableChecksum(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  CCrc16Ccitt::Init(crc);
  CCrc16Ccitt::Update(crc, bytes.data(), bytes.size());
  CCrc16Ccitt::Final(crc);
  return crc;
}

uint64_t DriveGeometry::CrcLength() const {
  // A count of zero or less gives 0, since casting a negative one to unsigned would make a huge
  // length. 1024 blocks, 4 CEs and 2 planes give 8192.
  if (ceCount <= 0 || planesPerDie <= 0) return 0;
  return static_cast<uint64_t>(physicalBlocks) * static_cast<uint64_t>(ceCount) * static_cast<uint64_t>(planesPerDie);
}

bool DriveGeometry::AdmitsSlot(int slot) const {
  if (slot < 0 || slot >= 64) return false;
  // A map of 0 sets no restriction; any other map covers slots 0 to 15 only. With 0x5, slots 0 and
  // 2 are admitted.
  if (ceMap != 0 && (slot >= 16 || ((ceMap >> slot) & 1) == 0)) return false;
  if (dynamicCe && ((ceBitmap >> slot) & 1) == 0) return false;
  return true;
}

BbtLayout::BbtLayout(const uint8_t* header, int ceAddressMode) : ceAddressMode_(ceAddressMode) {
  using namespace bbtheader;
  std::memcpy(map_, header + kCeMap, kHeaderSlots);
  rows_ = byteorder::GetLe32(header + kRowsPerDie);
  unitDivisor_ = header[kUnitDivisor];
  fold_ = header[kFoldFlag] != 0;
  foldDivisor_ = header[kFoldDivisor];
  units_ = header[kUnitsPerRow];
  dies_ = header[kDiesPerRow];
  planes_ = header[kPlanes];
  stride_ = byteorder::GetLe16(header + kBlockStride);
  // With 8 units, 2 dies and 2 planes, one block row takes 32 bytes, one for each plane of each
  // unit of each die.
  rowBytes_ = static_cast<uint64_t>(units_) * dies_ * planes_;

  // These values are used as divisors or sizes later, so a zero is caught here and Resolve refuses
  // with this text. The fold check below also rejects a quotient of 0, such as 8 units by a
  // divisor of 16, because Resolve divides by it.
  if (unitDivisor_ == 0 || units_ == 0 || dies_ == 0 || planes_ == 0) {
    problem_ = FormatText("BBT parameter geometry unusable: unit divisor %u, units %u, dies %u, planes %u",
                          unitDivisor_, units_, dies_, planes_);
  } else if (fold_ && (foldDivisor_ == 0 || units_ / foldDivisor_ == 0)) {
    problem_ = FormatText("BBT parameter die folding unusable: units %u, fold divisor %u", units_, foldDivisor_);
  } else if (static_cast<uint64_t>(rows_) * planes_ > 0x10000) {
    // Block addresses are 16 bits: more blocks a die would give blocks the same address.
    problem_ = FormatText("BBT parameter gives %u block rows of %u planes a die, more than 16-bit block addresses hold",
                          rows_, planes_);
  }
}

uint8_t BbtLayout::MapByte(int slot) const {
  if (slot < 0 || slot >= kHeaderSlots) return kNoCe;
  return map_[slot];
}

uint8_t BbtLayout::CeCode(int slot) const {
  uint8_t v = MapByte(slot);
  // Mode 2 interleaves two groups of eight: map bytes 0 to 7 become the even codes 0 to 14, and 8
  // to 15 the odd codes 1 to 15. Byte 9 gives 1 + 1 * 2 = 3.
  if (ceAddressMode_ == 2) return static_cast<uint8_t>((v / 8) + (v % 8) * 2);
  return v;
}

bool BbtLayout::Resolve(int slot, int dieIndex, DieTarget& t, std::string& why) const {
  if (!Usable()) {
    why = problem_;
    return false;
  }
  if (!SlotHasCe(slot)) {
    why = FormatText("CE slot %d has no CE in the BBT parameter", slot);
    return false;
  }
  if (dieIndex < 0) {
    why = FormatText("die %d is negative", dieIndex);
    return false;
  }
  uint32_t code = CeCode(slot);
  uint32_t die = static_cast<uint32_t>(dieIndex);
  // Folding moves dies beyond the row's die count onto higher units. With 8 units, fold divisor 2
  // and 2 dies, code 1 and die 3 become code 5 and die 1.
  if (fold_ && die >= dies_) {
    code = (code + (die / dies_) * (units_ / foldDivisor_)) & 0xFF;
    die = die % dies_;
  }
  if (die >= dies_) {
    why = FormatText("CE slot %d die %d is outside the %u dies of a BBT row", slot, dieIndex, dies_);
    return false;
  }
  uint32_t unit = code % unitDivisor_;
  uint32_t last = 0;
  for (uint32_t p = 0; p < planes_; ++p) {
    uint32_t inRow = (unit * planes_ + p) & 0xFF;
    if (inRow >= units_ * planes_) {
      why = FormatText("CE slot %d die %d maps to unit %u, outside the %u units of a BBT row", slot, dieIndex, unit,
                       units_);
      return false;
    }
    if (inRow > last) last = inRow;
  }
  t.die = die;
  t.unit = unit;
  // With folding, the group comes from the unit, not the die: unit 5 with 4 units per group is
  // group 1. BlockAddress multiplies it by the stride.
  t.dieGroup = fold_ ? unit / (units_ / foldDivisor_) : die;
  t.dieBase = static_cast<uint64_t>(die) * units_ * planes_;
  t.unitPlane0 = unit * planes_;
  // The fewest table bytes that hold this die's marks in the first row. Die 1, unit 5, 8 units and
  // 2 planes give 16 + 11 + 1 = 28.
  t.span = t.dieBase + last + 1;
  return true;
}

uint16_t BbtLayout::BlockAddress(const DieTarget& t, uint64_t row, uint32_t plane) const {
  // Planes vary fastest: stride 1024, group 1, row 3 and plane 1 of 2 give (1024 + 3) * 2 + 1 =
  // 2055.
  uint64_t a = (static_cast<uint64_t>(stride_) * t.dieGroup + row) * planes_ + plane;
  return static_cast<uint16_t>(a & 0xFFFF);
}

uint64_t BbtLayout::RowsWithin(uint64_t tableBytes, const DieTarget& t) const {
  if (rowBytes_ == 0 || tableBytes < t.span) return 0;
  // The last row needs only the die's span, not all its bytes. With 32-byte rows and a span of 28,
  // a 100-byte table holds 72 / 32 + 1 = 3 rows.
  uint64_t fit = (tableBytes - t.span) / rowBytes_ + 1;
  return fit < rows_ ? fit : rows_;
}

bool MarkFilter::Takes(uint8_t m) const {
  // One included bit is enough to go on and one excluded bit refuses the mark; an empty include
  // takes nothing.
  if ((m & include) == 0) return false;
  if (exclude != 0 && (m & exclude) != 0) return false;
  switch (extra) {
    case MarkExtra::None: return true;
    case MarkExtra::NoReadProgramErase: return (m & 0x07) == 0;
    case MarkExtra::NoCauseOrEarlyRdt: return (m & 0xC7) == 0;
    case MarkExtra::NoCause: return (m & kCauseBits) == 0;
    case MarkExtra::Only0x38: return m == 0x38;
    case MarkExtra::Only0x88: return m == 0x88;
  }
  return true;
}

namespace {

struct TypeRow {
  uint8_t include;
  uint8_t exclude;  // 0: the table gives none
  MarkExtra extra;
};

// Mark types 1-12 take their row of the table; any other type adds 0x30 to the
// included marks. False for those other types.
bool TakeTypeRow(MarkFilter& f, const TypeRow (&rows)[13], uint8_t markType) {
  if (markType >= 1 && markType <= 12) {
    // Row 0 of each table is a filler that is never read, so the type indexes the table directly.
    const TypeRow& r = rows[markType];
    f.include = r.include;
    // An exclude of 0 keeps what the caller set before, whereas include and extra are replaced.
    if (r.exclude != 0) f.exclude = r.exclude;
    f.extra = r.extra;
    return true;
  }
  f.include = static_cast<uint8_t>(f.include | 0x30);
  return false;
}

}  // namespace

MarkFilter CountFilter(uint8_t flags, uint8_t markType) {
  MarkFilter f;
  if (flags & 1) f.include = 0xC0;
  // Flag 2 runs after flag 1, so a type from 1 to 12 replaces the 0xC0 set above, while another
  // type widens it to 0xF0. Type 4 takes mark 0x18 but refuses 0x0C, which also has a bit of 0x07.
  if (flags & 2) {
    static const TypeRow kRows[13] = {
        {0, 0, MarkExtra::None},
        {0x04, 0xC0, MarkExtra::None},
        {0x02, 0xC0, MarkExtra::None},
        {0x01, 0xC0, MarkExtra::None},
        {0x08, 0xC0, MarkExtra::NoReadProgramErase},
        {0x40, 0, MarkExtra::None},
        {0x44, 0xB0, MarkExtra::None},
        {0x42, 0xB0, MarkExtra::None},
        {0x41, 0xB0, MarkExtra::None},
        {0x04, 0x70, MarkExtra::None},
        {0x02, 0x70, MarkExtra::None},
        {0x01, 0x70, MarkExtra::None},
        {0x08, 0x70, MarkExtra::None},
    };
    TakeTypeRow(f, kRows, markType);
  }
  return f;
}

MarkFilter ListFilter(uint8_t flags, uint8_t markType) {
  MarkFilter f;
  if (flags & 1) {
    f.include = 0x80;
    f.exclude = 0x0F;
  }
  if (flags & 2) {
    // This table differs from the counting one, so a mark can be counted but not listed: for type
    // 6, mark 0x40 passes there through 0x44, but here 0x04 is required.
    static const TypeRow kRows[13] = {
        {0, 0, MarkExtra::None},           {0x04, 0xC0, MarkExtra::None},     {0x02, 0xC0, MarkExtra::None},
        {0x01, 0xC0, MarkExtra::None},     {0x08, 0xC0, MarkExtra::Only0x38}, {0x40, 0, MarkExtra::NoCause},
        {0x04, 0xB0, MarkExtra::None},     {0x02, 0xB0, MarkExtra::None},     {0x01, 0xB0, MarkExtra::None},
        {0x04, 0x70, MarkExtra::None},     {0x02, 0x70, MarkExtra::None},     {0x01, 0x70, MarkExtra::None},
        {0x08, 0x70, MarkExtra::Only0x88},
    };
    // The call must stay first in the condition because it also fills in the filter.
    if (!TakeTypeRow(f, kRows, markType) && markType == 255) f.extra = MarkExtra::NoCause;
  }
  return f;
}

}  // namespace bbt
