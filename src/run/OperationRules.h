// The pure rules of the station operations: erase types from the settings, the
// capacity checks, the identity texts and the pass texts the slot's status box
// shows ('*' between its lines). The operations read the settings and the drive;
// these functions only compute, so each rule is tested as a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/formats/BlockInfoRecord.h"

namespace oprules {

// --- Erase types -------------------------------------------------------------

// The code and message of an EraseType setting that is not hexadecimal (the
// erase would get a type byte nobody chose): the operation refuses to erase.
inline constexpr const char* kBadEraseTypeCode = "S_xME";
std::string BadEraseTypeMessage(const std::string& text, const std::string& section);

// An EraseType text read as the erase type byte: blanks trimmed, then its first
// two characters as hexadecimal digits. nullopt when the trimmed text is empty;
// false in `valid` when those characters are not hexadecimal digits.
std::optional<uint8_t> ParseEraseType(const std::string& text, bool& valid);

// --- Capacity ----------------------------------------------------------------

// Megabytes of G decimal gigabytes by the IDEMA rule: (97,696,368 + 1,953,504 x
// (G - 50)) sectors of 512 bytes, shifted right by 11. Computed in 64 bits: from
// about 2,199 GB on the sector count no longer fits 32 bits.
uint64_t IdemaMegabytes(uint64_t gigabytes);

// Megabytes of a drive of G gigabytes as the info block sizes it: by the IDEMA
// rule, or, with SSDSizePercent set (not empty, not "0"), G x percent x 2,097,152
// sectors (the percent read as a single-precision number), shifted right by 11.
uint64_t SizedMegabytes(uint64_t gigabytes, const std::string& sizePercent);

// The burn-in pre-test's capacity check: ((ceCount - 1) x perCe) >> 10 <
// capacity <= (ceCount x perCe) >> 10.
bool RdtCapacityFits(uint32_t capacityGB, uint32_t ceCount, uint32_t perCeMB);

// What the MP operation's capacity naming reads.
struct MpCapacityInputs {
  uint64_t driveBytes = 0;      // the disk size from the drive's geometry (0 when unknown)
  std::string setSsdSize;       // [Options] SetSSDSize
  bool usePartialSize = false;  // [Options] Use Partial Size != 0
  uint32_t flashCapacity = 0;   // [Flash Info] Flh_Capacity (MB of flash)
  bool halveFlash = false;      // the "U" mark on the supported controller, or Ultra_MLC elsewhere
  uint64_t logicalSectors = 0;  // the engine's logical size of its last IDENTIFY read
  int maxCapacity = 0;          // [Options] MaxCapacity (GB)
  int minCapacity = 0;          // [Options] MinCapacity (GB)
  std::string sizePercent;      // MPToolSetting.ini SSDSizePercent
  bool autoCapacity = false;    // [Options] AutoCapacity_Enable != 0
  std::string capacity;         // MPToolSetting.ini Capacity
};
struct MpCapacityResult {
  uint32_t capacityMB = 0;
  bool fits = true;  // false: "M_T54"
};
// The drive's capacity is the size the drive itself reports: its logical size of
// IDENTIFY when SetSSDSize is set, else its disk size. Only a drive that reports
// no size at all is named from its flash (80 % of Flh_Capacity, halved when the
// settings say so), unless Use Partial Size is set. The capacity is then held
// against MaxCapacity/MinCapacity and Capacity, each sized as SizedMegabytes does
// (the size the info block gives a drive of that many gigabytes).
MpCapacityResult CheckMpCapacity(const MpCapacityInputs& in);

// --- Identity texts ----------------------------------------------------------

// The model of IDENTIFY data (words 27-46) as the status box shows it: with 8
// slots four lines of 10 characters, else the first two; blanks trimmed.
std::string ModelText(const uint8_t* identify512, int slotNumber);
// The serial number (words 10-19) as two lines of 10 characters, blanks trimmed.
std::string SerialText(const uint8_t* identify512);
// The serial number of IDENTIFY data as one text, blanks trimmed on both sides.
std::string IdentifySerial(const uint8_t* identify512);

// --- Pass texts --------------------------------------------------------------

struct MpPassInputs {
  uint32_t capacityMB = 0;
  int slotNumber = 8;
  bool autoCapacity = false;  // AutoCapacity_Enable != 0
  int selectedCapacity = 0;   // the engine's selected capacity (0 none)
  int target = 0;             // from SetSSDSize (see MpPassTarget)
  std::string model;          // ModelText
  std::string serial;         // SerialText
};
// The number in brackets when SetSSDSize is not "0": its value read as a real
// number and truncated, 0 when the text is empty.
int SetSsdSizeTarget(const std::string& setSsdSize);
std::string MpPassText(const MpPassInputs& in);
inline constexpr const char* kShortPassText = "Pass*Short*Enabled";

// The bad-block figures of the burn-in result's pass text, CE 0-15.
struct RdtCounts {
  uint32_t ob[16] = {};
  uint32_t rb[16] = {};
  uint32_t progBB = 0;
};
// From the burn-in readout's block info record: CE c on channel 0 (CE 0-7) or 1
// (CE 8-15), summed over the planes.
RdtCounts RdtCountsFromBlockInfo(const BlockInfoRecord& record);
// The burn-in result's pass text from the counts and the 64-byte burn-in info
// record; fromTable: the counts came from the bad-block table ("OB+OLB").
std::string RdtPassText(const RdtCounts& counts, const uint8_t* runInfo64, bool fromTable);

}  // namespace oprules
