// The flash record that the flash list holds and the MP firmware collection carries,
// and the small two-way tables between the names and codes it stores: cell type,
// maker, capacity; the JEDEC maker bytes a drive reports; the usable size of the
// usual raw sizes; the flash-ID text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace settings {

// The 64-byte flash record, as laid in the MP BIN collection (byte places below).
namespace flashrecord {
inline constexpr size_t kSize = 64;
inline constexpr size_t kCellType = 0;
inline constexpr size_t kMaker = 1;
inline constexpr size_t kCapacityCode = 2;
inline constexpr size_t kPackageCount = 3;
inline constexpr size_t kMpBinType = 4;  // four characters
inline constexpr size_t kId = 8;         // seven bytes
inline constexpr size_t kPartNo = 16;    // up to 28 characters
inline constexpr size_t kPartNoSize = 28;
inline constexpr size_t kRdtBinType = 44;  // four characters
inline constexpr size_t kId2 = 48;         // seven bytes, all zero when none
inline constexpr size_t kTlcEcc = 55;
inline constexpr size_t kSlcEcc = 56;
inline constexpr size_t kTlcTestLoop = 57;
inline constexpr size_t kSlcTestLoop = 58;
inline constexpr size_t kMaxBadPercent = 59;
inline constexpr size_t kRdtMaxBadPercent = 60;
inline constexpr size_t kIdSize = 7;
inline constexpr size_t kBinTypeSize = 4;
}  // namespace flashrecord

using FlashId = std::array<uint8_t, flashrecord::kIdSize>;

struct FlashRecord {
  uint8_t cellType = 0;
  uint8_t maker = 0;
  uint8_t capacityCode = 0;
  uint8_t packageCount = 0;
  std::string mpBinType;  // at most four characters
  FlashId id{};
  std::string partNo;      // at most 28 characters
  std::string rdtBinType;  // at most four characters
  FlashId id2{};
  uint8_t tlcEcc = 0;
  uint8_t slcEcc = 0;
  uint8_t tlcTestLoop = 0;
  uint8_t slcTestLoop = 0;
  uint8_t maxBadPercent = 0;
  uint8_t rdtMaxBadPercent = 0;

  bool HasSecondId() const { return id2[0] != 0; }
  bool operator==(const FlashRecord&) const = default;
};

// Texts stop at the first zero byte of their field.
FlashRecord DecodeFlashRecord(const uint8_t* bytes);
std::array<uint8_t, flashrecord::kSize> EncodeFlashRecord(const FlashRecord& record);

// Cell types: codes 0-11 "TLC_16K", "TLC_8K", "MLC_16K", "MLC_8K", "MLC_4K",
// "MLC_2K", "MLC", "SLC_16K", "SLC_8K", "SLC_4K", "SLC_2K", "SLC". A name is
// compared without regard to case; an unknown name gives 2, an unknown code "".
uint8_t CellTypeCode(const std::string& name);
std::string CellTypeName(uint8_t code);

// Makers: codes 0-11 SamSung, Toshiba, SanDisk, STMicro, Hynix, Renesas, Infineon,
// Fujitsu, Micron, Intel, Qimonda, SpecTech. MakerCode compares the name without
// regard to case (unknown: 8, Micron); MakerName gives the display name ("" for an
// unknown code).
uint8_t MakerCode(const std::string& name);
std::string MakerName(uint8_t code);
// The display name of a JEDEC manufacturer byte (0xEC SamSung ... 0xB5 SpecTech).
std::optional<std::string> MakerNameOfJedecByte(uint8_t jedec);

// Capacity codes 0-29 and their sizes in MB. toCode: MB to code (unknown: 0);
// otherwise code to MB (unknown: 0).
uint32_t CapacityCode(bool toCode, uint32_t value);

// The usable size in GB shown for a raw flash size in MB (540672 -> 480); nullopt
// for sizes outside the table.
std::optional<int> UsableSizeGb(uint32_t rawMb);

// Seven ID bytes as "%02x %02x %02x %02x %02x %02x %02x".
std::string FlashIdText(const FlashId& id);
// Reads up to `count` hexadecimal numbers from `text`, one every three characters
// (as FlashIdText lays them); each number's low byte is stored. Stops after
// `count` numbers or at the end of the text; returns how many were stored (the
// rest of `out` is left as it was). A place without a hexadecimal digit stores 0.
size_t ParseHexBytes(const std::string& text, uint8_t* out, size_t count);

}  // namespace settings
