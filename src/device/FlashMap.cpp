/*
 * Works out which of the flash positions F0 to F3 uses which of sixteen chip enables, based on the
 * tool's settings and the map file they name. Both public functions call ReadFlashMapRows anew
 * each time and keep no result. Missing settings are not reported as an error; they end as an
 * empty string or a zero bitmap.
 */
#include "device/FlashMap.h"

#include <array>
#include <string_view>

#include "device/StationHelpers.h"
#include "platform/Profile.h"

namespace {

constexpr uint32_t kSettingBufferSize = 260;
constexpr int kPositions = 4;
constexpr int kChipEnables = 16;

std::string Trimmed(const std::string& text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string ReadSetting(const char* section, const char* key, const std::string& file) {
  return Trimmed(plat::GetProfileString(section, key, "", file, kSettingBufferSize));
}

// Chip enables of one position's list; an item "CE%d;" ends the scan.
uint16_t RowBitmap(const std::string& value) {
  uint16_t bits = 0;
  for (int n = 0; n < kChipEnables; ++n) {
    // The separator is part of the search, so CE1 is not found inside "CE12,". "CE0,CE2;" gives
    // bits 0 and 2, that is 0x0005.
    const std::string item = "CE" + std::to_string(n);
    if (value.find(item + ",") != std::string::npos) {
      bits = static_cast<uint16_t>(bits | (1u << n));
    } else if (value.find(item + ";") != std::string::npos) {
      bits = static_cast<uint16_t>(bits | (1u << n));
      break;
    }
  }
  return bits;
}

// Bitmaps of F0..F3; all zero when the flash map is not configured.
std::array<uint16_t, kPositions> ReadFlashMapRows() {
  std::array<uint16_t, kPositions> rows{};
  const std::string typeFile = ReadSetting(kGeneralInfoSection, "FlashTypeFile", kToolSettingPath);
  const std::string ceType = ReadSetting(kGeneralInfoSection, "FlashCEType", kToolSettingPath);
  // Both settings are needed: one names the file, the other the section in it.
  if (typeFile.empty() || ceType.empty()) return rows;

  const std::string mapFile = std::string(kFlashMapFolder) + typeFile;
  for (int row = 0; row < kPositions; ++row) {
    const std::string key = "F" + std::to_string(row);
    rows[static_cast<size_t>(row)] = RowBitmap(ReadSetting(ceType.c_str(), key.c_str(), mapFile));
  }
  return rows;
}

}  // namespace

std::string GetFlashIndexOfCe(int ce, bool numberOnly) {
  // Also keeps the shift below within the 16 bits of a row.
  if (ce < 0 || ce >= kChipEnables) return {};
  const auto rows = ReadFlashMapRows();
  for (int row = 0; row < kPositions; ++row) {
    // If several positions list the same chip enable, the lowest one wins.
    if (rows[static_cast<size_t>(row)] & (1u << ce)) {
      return numberOnly ? std::to_string(row) : "F" + std::to_string(row);
    }
  }
  return {};
}

uint16_t GetFlashMapCeBitmap() {
  uint16_t bits = 0;
  for (uint16_t row : ReadFlashMapRows()) bits = static_cast<uint16_t>(bits | row);
  return bits;
}
