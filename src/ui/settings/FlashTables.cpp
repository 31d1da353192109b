/*
 * Converts flash records between their 64-byte stored form and a struct, and translates the codes
 * in them to names and sizes. In the cell type, maker and capacity tables the position of an entry
 * is its stored code, so their order is part of the record format. Lookups are linear and keep no
 * state; what an unknown input gives differs from table to table. ID texts are written and read on
 * the same grid of three characters per byte.
 */
#include "ui/settings/FlashTables.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/FormatText.h"

namespace settings {
namespace {

// New names can only go at the end: inserting or reordering would change the meaning of codes
// already stored in records.
constexpr const char* kCellTypeNames[] = {
    "TLC_16K", "TLC_8K", "MLC_16K", "MLC_8K", "MLC_4K", "MLC_2K", "MLC", "SLC_16K", "SLC_8K", "SLC_4K", "SLC_2K", "SLC",
};
constexpr uint8_t kUnknownCellTypeCode = 2;

struct Maker {
  const char* name;
  uint8_t jedec;
};
// A record stores the position in this table, while a drive reports the jedec byte: 0x98 is
// Toshiba, whose stored code is 1.
constexpr Maker kMakers[] = {
    {"SamSung", 0xEC},  {"Toshiba", 0x98}, {"SanDisk", 0x45}, {"STMicro", 0x20}, {"Hynix", 0xAD},   {"Renesas", 0x07},
    {"Infineon", 0xC1}, {"Fujitsu", 0x04}, {"Micron", 0x2C},  {"Intel", 0x89},   {"Qimonda", 0x51}, {"SpecTech", 0xB5},
};
constexpr uint8_t kUnknownMakerCode = 8;

// The sizes are not in ascending order, since position is the code: 8192 has code 15, after
// 1048576 with code 14. Sorting the table would break stored records.
constexpr uint32_t kCapacityMb[] = {
    16384,  32768,  49152,  65536,  98304,   131072, 147456, 196608, 262144,  294912,
    393216, 524288, 589824, 786432, 1048576, 8192,   24576,  245760, 327680,  344064,
    442368, 458752, 491520, 540672, 655360,  884736, 917504, 983040, 1081344, 1179648,
};

struct UsableSize {
  uint32_t rawMb;
  int gb;
};
// Different raw sizes can share a usable size, as 524288 and 540672 both give 480, so this table
// cannot be turned round to find the raw size.
constexpr UsableSize kUsableSizes[] = {
    {8192, 7},     {16384, 15},   {24576, 20},   {32768, 30},   {49152, 44},   {65536, 60},
    {98304, 90},   {131072, 120}, {147456, 128}, {196608, 180}, {262144, 240}, {294912, 256},
    {393216, 360}, {524288, 480}, {540672, 480}, {589824, 512}, {786432, 720}, {1048576, 960},
};

// A text that fills its whole field has no zero byte, so the field size bounds both the search and
// the length.
std::string FieldText(const uint8_t* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : size;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// Writes no terminator and does not clear the rest of the field, so the caller must supply zeroed
// bytes; text longer than the field is cut.
void PutField(uint8_t* field, size_t size, const std::string& text) {
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// No length is passed, so the caller must provide a whole record; the last byte read is at place
// 60.
FlashRecord DecodeFlashRecord(const uint8_t* bytes) {
  using namespace flashrecord;
  FlashRecord r;
  r.cellType = bytes[kCellType];
  r.maker = bytes[kMaker];
  r.capacityCode = bytes[kCapacityCode];
  r.packageCount = bytes[kPackageCount];
  r.mpBinType = FieldText(bytes + kMpBinType, kBinTypeSize);
  std::memcpy(r.id.data(), bytes + kId, kIdSize);
  r.partNo = FieldText(bytes + kPartNo, kPartNoSize);
  r.rdtBinType = FieldText(bytes + kRdtBinType, kBinTypeSize);
  std::memcpy(r.id2.data(), bytes + kId2, kIdSize);
  r.tlcEcc = bytes[kTlcEcc];
  r.slcEcc = bytes[kSlcEcc];
  r.tlcTestLoop = bytes[kTlcTestLoop];
  r.slcTestLoop = bytes[kSlcTestLoop];
  r.maxBadPercent = bytes[kMaxBadPercent];
  r.rdtMaxBadPercent = bytes[kRdtMaxBadPercent];
  return r;
}

std::array<uint8_t, flashrecord::kSize> EncodeFlashRecord(const FlashRecord& r) {
  using namespace flashrecord;
  // Starting from zeros ends short texts and fills the places no field covers, byte 15 and bytes
  // 61 to 63. Whatever a decoded record held there is not carried back.
  std::array<uint8_t, kSize> bytes{};
  bytes[kCellType] = r.cellType;
  bytes[kMaker] = r.maker;
  bytes[kCapacityCode] = r.capacityCode;
  bytes[kPackageCount] = r.packageCount;
  PutField(bytes.data() + kMpBinType, kBinTypeSize, r.mpBinType);
  std::memcpy(bytes.data() + kId, r.id.data(), kIdSize);
  PutField(bytes.data() + kPartNo, kPartNoSize, r.partNo);
  PutField(bytes.data() + kRdtBinType, kBinTypeSize, r.rdtBinType);
  std::memcpy(bytes.data() + kId2, r.id2.data(), kIdSize);
  bytes[kTlcEcc] = r.tlcEcc;
  bytes[kSlcEcc] = r.slcEcc;
  bytes[kTlcTestLoop] = r.tlcTestLoop;
  bytes[kSlcTestLoop] = r.slcTestLoop;
  bytes[kMaxBadPercent] = r.maxBadPercent;
  bytes[kRdtMaxBadPercent] = r.rdtMaxBadPercent;
  return bytes;
}

uint8_t CellTypeCode(const std::string& name) {
  for (size_t code = 0; code < std::size(kCellTypeNames); ++code) {
    if (strcasecmp(name.c_str(), kCellTypeNames[code]) == 0) return static_cast<uint8_t>(code);
  }
  return kUnknownCellTypeCode;
}

std::string CellTypeName(uint8_t code) { return code < std::size(kCellTypeNames) ? kCellTypeNames[code] : ""; }

uint8_t MakerCode(const std::string& name) {
  for (size_t code = 0; code < std::size(kMakers); ++code) {
    if (strcasecmp(name.c_str(), kMakers[code].name) == 0) return static_cast<uint8_t>(code);
  }
  return kUnknownMakerCode;
}

std::string MakerName(uint8_t code) { return code < std::size(kMakers) ? kMakers[code].name : ""; }

std::optional<std::string> MakerNameOfJedecByte(uint8_t jedec) {
  for (const Maker& maker : kMakers) {
    if (maker.jedec == jedec) return std::string(maker.name);
  }
  return std::nullopt;
}

// With toCode set, 262144 gives 8; without it, 8 gives 262144. Code 0 is also the code of 16384,
// so a result of 0 does not by itself show that a size was unknown.
uint32_t CapacityCode(bool toCode, uint32_t value) {
  if (toCode) {
    for (size_t code = 0; code < std::size(kCapacityMb); ++code) {
      if (kCapacityMb[code] == value) return static_cast<uint32_t>(code);
    }
    return 0;
  }
  return value < std::size(kCapacityMb) ? kCapacityMb[value] : 0;
}

std::optional<int> UsableSizeGb(uint32_t rawMb) {
  for (const UsableSize& size : kUsableSizes) {
    if (size.rawMb == rawMb) return size.gb;
  }
  return std::nullopt;
}

std::string FlashIdText(const FlashId& id) {
  return FormatText("%02x %02x %02x %02x %02x %02x %02x", id[0], id[1], id[2], id[3], id[4], id[5], id[6]);
}

// The text "98 3a" is read at places 0 and 3, stores 0x98 and 0x3a, and returns 2 because place 6
// is past the end.
size_t ParseHexBytes(const std::string& text, uint8_t* out, size_t count) {
  // The text is read into a buffer of 256 characters.
  const std::string source = text.substr(0, 255);
  size_t stored = 0;
  for (size_t at = 0; stored < count && at < source.size(); at += 3) {
    // A separate index skips blanks and reads digits, so the next number still starts three
    // characters after this one did.
    size_t i = at;
    while (i < source.size() && (source[i] == ' ' || source[i] == '\t')) ++i;
    unsigned value = 0;
    // Digits are taken until the run ends, even past the three-character step. In "983a" the first
    // number is 0x983a, stored as 0x3a, and the next starts at the final "a" and stores 0x0a, so
    // the blanks between bytes matter.
    for (; i < source.size() && HexDigit(source[i]) >= 0; ++i)
      value = (value << 4) | static_cast<unsigned>(HexDigit(source[i]));
    out[stored++] = static_cast<uint8_t>(value);
  }
  return stored;
}

}  // namespace settings
