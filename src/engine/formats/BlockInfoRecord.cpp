/*
 * Converts the record between its in-memory values and its fixed little-endian file form. Both
 * directions walk the same CE, sub-unit and plane loops and take their offsets from the same
 * helpers, so a change to one must be made in the other. FromBytes does not check the tag.
 */
#include "engine/formats/BlockInfoRecord.h"

#include <algorithm>

#include "device/ByteOrder.h"

using namespace blockinfo;
using byteorder::GetLe32;
using byteorder::PutLe32;

std::array<uint8_t, kRecordSize> BlockInfoRecord::ToBytes() const {
  std::array<uint8_t, kRecordSize> bytes{};
  uint8_t* b = bytes.data();
  std::copy(std::begin(tag), std::end(tag), b + kTagOffset);
  PutLe32(b + kLimitPerPlaneOffset, limitPerPlane);
  PutLe32(b + kLimitPerCeOffset, limitPerCe);
  for (int ce = 0; ce < kCes; ++ce)
    for (int unit = 0; unit < kSubUnits; ++unit)
      for (int plane = 0; plane < kPlanes; ++plane) {
        // For CE 1, sub-unit 2, plane 3 the early count goes to 12 + 64 + 32 + 12 = 120 and the
        // later entry to 2060 + 256 + 128 + 48 = 2492.
        PutLe32(b + EarlyOffset(ce, unit, plane), early[ce][unit][plane]);
        const LaterEntry& e = later[ce][unit][plane];
        uint8_t* p = b + LaterOffset(ce, unit, plane);
        PutLe32(p + kLaterBadField, e.laterBad);
        PutLe32(p + kEraseFailField, e.eraseFail);
        PutLe32(p + kProgramFailField, e.programFail);
        PutLe32(p + kReadFailField, e.readFail);
      }
  PutLe32(b + kUnusedOffset, unused);
  return bytes;
}

BlockInfoRecord BlockInfoRecord::FromBytes(std::span<const uint8_t, kRecordSize> bytes) {
  BlockInfoRecord r;
  const uint8_t* b = bytes.data();
  std::copy(b + kTagOffset, b + kTagOffset + 4, r.tag);
  r.limitPerPlane = GetLe32(b + kLimitPerPlaneOffset);
  r.limitPerCe = GetLe32(b + kLimitPerCeOffset);
  for (int ce = 0; ce < kCes; ++ce)
    for (int unit = 0; unit < kSubUnits; ++unit)
      for (int plane = 0; plane < kPlanes; ++plane) {
        r.early[ce][unit][plane] = GetLe32(b + EarlyOffset(ce, unit, plane));
        const uint8_t* p = b + LaterOffset(ce, unit, plane);
        // The braces fill LaterEntry by position, so its member order must stay later, erase,
        // program, read.
        r.later[ce][unit][plane] = {GetLe32(p + kLaterBadField), GetLe32(p + kEraseFailField),
                                    GetLe32(p + kProgramFailField), GetLe32(p + kReadFailField)};
      }
  r.unused = GetLe32(b + kUnusedOffset);
  return r;
}
