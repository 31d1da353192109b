/*
 * Sorts the entries of a scan table into found, different and passed over, using the ID text and
 * mask compare of the flash ID rules. Adjusting the entries is a separate call that rewrites the
 * table in place.
 */
#include "engine/rules/ScanAllCheck.h"

#include <cstring>

#include "engine/rules/FlashIdRules.h"

bool IsEmptyScanEntry(const uint8_t* e) { return e[0] == e[1] && e[1] == e[2] && e[2] == e[3]; }

void AdjustScanEntries(uint8_t* table) {
  for (int p = 0; p < kScanAllEntries; ++p) {
    uint8_t& deviceCode = table[p * kScanAllEntryBytes + 1];
    if (deviceCode == 0xEE || deviceCode == 0xDE) deviceCode = 0xEE;
    else if (deviceCode == 0xD7) deviceCode = 0xE7;
  }
}

ScanAllCheck CheckScanAllTable(const uint8_t* table, const uint8_t* deviceId, uint16_t recipeMap, bool dynamicCe,
                               const std::string& mask) {
  ScanAllCheck result;
  const std::string deviceText = FlashIdText(deviceId);
  for (int p = 0; p < kScanAllEntries; ++p) {
    const uint8_t* e = table + p * kScanAllEntryBytes;
    if (IsEmptyScanEntry(e)) continue;
    const bool inRecipeMap = p < 16 && ((recipeMap >> p) & 1) != 0;
    bool found = false;
    // Only the seven ID bytes are compared; the eighth byte of the entry is ignored.
    if (std::memcmp(e, deviceId, 7) == 0) {
      // With map 0x0003, the drive's own ID at position 2 counts neither as found nor as
      // different.
      if (recipeMap != 0 && !inRecipeMap) continue;
      found = true;
    } else if (recipeMap == 0 || inRecipeMap) {
      // An empty mask must be excluded here, since it would make every ID match.
      if (dynamicCe && !mask.empty() && FlashIdsMatchUnderMask(deviceText, FlashIdText(e), mask, false)) found = true;
      else result.different.push_back(p);
    }
    if (found) {
      ++result.foundCount;
      if (p < 16) result.foundMap = static_cast<uint16_t>(result.foundMap | (1u << p));
    }
  }
  return result;
}
