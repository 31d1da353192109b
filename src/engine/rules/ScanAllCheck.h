// The scan-all-flash-ID check of the card information: which CE positions of the
// drive's table hold its flash, measured against the recipe's CE map and, for a
// drive mapped with dynamic CE, the operator's Flash ID mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kScanAllEntries = 64;
inline constexpr int kScanAllEntryBytes = 8;

// No flash at the position: bytes 0-3 are one value repeated (all 00, all blanks,
// all FF, or any other repeat).
bool IsEmptyScanEntry(const uint8_t* entry8);

// The device-code rewrite of every entry for a drive whose flash ID was adjusted:
// EE and DE become EE, D7 becomes E7.
void AdjustScanEntries(uint8_t* table512);

struct ScanAllCheck {
  uint16_t foundMap = 0;       // positions 0-15 found with the drive's flash ID
  int foundCount = 0;          // found positions, all 64 counted
  std::vector<int> different;  // positions holding another flash ID, ascending
};

// recipeMap 0: every position counts. A position outside a nonzero recipe map is
// passed over (positions 16 and above are outside every map). With dynamicCe and a
// mask, an ID equal to the drive's under the mask counts as found.
ScanAllCheck CheckScanAllTable(const uint8_t* table512, const uint8_t* deviceId7, uint16_t recipeMap, bool dynamicCe,
                               const std::string& mask);
