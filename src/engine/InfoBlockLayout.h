// The 512-byte info block the MP flow writes into the drive: its template, its
// field offsets, text fields in ATA order and the size rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace infoblock {

inline constexpr size_t kSize = 512;

// Field offsets.
inline constexpr size_t kMaker = 0;              // "Vortel"
inline constexpr size_t kFlashDrive = 7;
inline constexpr size_t kPadDriveEnable = 8;
inline constexpr size_t kPadDrives = 9;          // nine bytes
inline constexpr size_t kSerial = 18;            // 20, ATA order
inline constexpr size_t kSerialLength = 20;
inline constexpr size_t kModel = 38;             // 40, ATA order
inline constexpr size_t kModelLength = 40;
inline constexpr size_t kDriveIdentity = 18;     // serial number and model, kept from the drive
inline constexpr size_t kDriveIdentityLength = 60;
inline constexpr size_t kCustomFwFlag = 78;
inline constexpr size_t kCustomFw = 79;          // 8, ATA order
inline constexpr size_t kCustomFwLength = 8;
inline constexpr size_t kCompanyId = 87;
inline constexpr size_t kCeSetting = 89;
inline constexpr size_t kFormFactor = 98;
inline constexpr size_t kSectors = 100;          // u32
inline constexpr size_t kFlashInterface = 107;
inline constexpr size_t kFlashClock = 108;
inline constexpr size_t kTemperatureMode = 109;
inline constexpr size_t kPadOdtEnable = 237;
inline constexpr size_t kPadOdt = 238;
inline constexpr size_t kFlashOdt = 263;
inline constexpr size_t kScanValueRe = 308;      // u16 per channel
inline constexpr size_t kScanValueWr = 312;
inline constexpr size_t kPadValue0 = 316;
inline constexpr size_t kPadValue1 = 317;
inline constexpr size_t kReadDuty = 386;
inline constexpr size_t kReadDuty2 = 387;
inline constexpr size_t kRdtRecord = 401;        // 64 bytes
inline constexpr size_t kMaxBadPercent = 475;
inline constexpr size_t kWorkingNo = 476;        // 16, plain order
inline constexpr size_t kWorkingNoLength = 16;
inline constexpr size_t kFwRevision = 492;       // 8, ATA order, odd length padded with 0x00
inline constexpr size_t kFwRevisionLength = 8;
inline constexpr size_t kVersionMark = 500;
inline constexpr size_t kMpVersion = 501;        // 5
inline constexpr size_t kBuildDate = 506;        // year % 100, month, day
inline constexpr size_t kIndustrial = 510;
inline constexpr size_t kGoodMark = 511;

// Every build starts from this block.
void FillTemplate(uint8_t* block);

// Writes `text` into `size` bytes in ATA order (characters taken two at a time, each
// pair stored swapped), blank padded. For a text of odd length the free position of
// the last pair keeps its blank, or gets 0x00 when zeroOddPad is set. A longer text
// is cut to `size`; the result says whether it was cut.
bool PutAtaText(uint8_t* field, size_t size, std::string_view text, bool zeroOddPad = false);

// IDEMA sector count of a size in GB: (GB - 50) x 1,953,504 + 97,696,368.
uint64_t IdemaSectors(double gigabytes);
// Percent rule: GB x p x 2,097,152 in single precision, truncated.
uint64_t PercentSectors(double gigabytes, float percent);

// Nominal capacity in GB of a total flash size in MB (0 = none): the exported GB
// of "Use Partial Size", and the capacity limit when no capacity is set.
int NominalCapacityGB(long long flashCapacityMB);

// Form-factor code of the "SSD Size" text (case-insensitive prefixes).
uint8_t FormFactorCode(const std::string& ssdSize);

// Burn-in record status bits 0-3 of a flash write clock in MHz; -1 clears them.
int WriteClockBits(long long mhz);

// Case-insensitive "text begins with prefix".
bool BeginsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace infoblock
