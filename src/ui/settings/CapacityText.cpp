/*
 * Converts between the capacity text the operator types and a size in MB that fits 31 bits, and
 * rounds such a size to a nominal one.
 */
#include "ui/settings/CapacityText.h"

#include <cstdint>
#include <limits>

#include "engine/FormatText.h"

namespace settings {

CapacityParse ParseTotalCapacity(const std::string& text) {
  CapacityParse result;
  struct Unit {
    const char* name;
    uint64_t mb;
  };
  constexpr Unit kUnits[] = {{"GB", 1024}, {"TB", 1048576}, {"MB", 1}};
  size_t at = std::string::npos;
  uint64_t scale = 0;
  for (const Unit& unit : kUnits) {
    at = text.find(unit.name);
    if (at != std::string::npos) {
      scale = unit.mb;
      break;
    }
  }
  if (at == std::string::npos) {
    result.error = kCapacityUnitMessage;
    return result;
  }
  size_t i = 0;
  while (i < at && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t number = 0;
  for (; i < at && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + static_cast<uint64_t>(text[i] - '0');
    // Stopping here keeps the product below within 64 bits: number is under 2^35 and scale at most
    // 2^20. Any number that stops the loop is refused by the next test, whatever the unit.
    if (number > std::numeric_limits<int32_t>::max()) break;
  }
  const uint64_t mb = number * scale;
  if (mb > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    result.error = FormatText("Total Capacity %s is too large.", text.c_str());
    return result;
  }
  result.ok = true;
  result.mb = static_cast<uint32_t>(mb);
  return result;
}

uint32_t RoundTotalCapacity(uint32_t mb) {
  if (mb <= 820) {
    // The candidates run from 2 << 2 = 8 to 2 << 9 = 1024. For 820, 512 fails (614.4 is below it)
    // and 1024 fits, as 819.2 < 820.
    for (int shift = 2; shift <= 9; ++shift) {
      const double h = static_cast<double>(2u << shift);
      if (0.8 * h < mb && mb < 1.2 * h) return static_cast<uint32_t>(h);
    }
    return mb;
  }
  uint64_t gb = mb / 1024;
  // 1843 leaves 819 and becomes 1024; 1844 leaves 820 and becomes 2048.
  if (static_cast<double>(mb % 1024) > 819.2) ++gb;
  return static_cast<uint32_t>(gb * 1024);
}

std::string FormatCapacity(uint32_t mb) {
  // Terabytes are tested first because a whole number of them is also a whole number of gigabytes.
  // The lower bounds make 0 come out as "0MB".
  if (mb >= 1048576 && mb % 1048576 == 0) return FormatText("%uTB", mb / 1048576);
  if (mb >= 1024 && mb % 1024 == 0) return FormatText("%uGB", mb / 1024);
  return FormatText("%uMB", mb);
}

}  // namespace settings
