/*
 * Converts between the positions in the settings page's lists and the texts or numbers stored for
 * them. The tables are constant and the functions share no state, so they can be called in any
 * order. An index or text without an entry gives a fallback value, not an error.
 */
#include "ui/settings/SettingsLists.h"

#include <strings.h>

#include <cctype>
#include <iterator>
#include <string>
#include <string_view>

namespace settings {
namespace {

// The position is the list index, so the order matters: kNoCapacityLimitIndex (38) must keep
// pointing at the closing 0.
constexpr int kCapacityGb[kCapacityEntries] = {
    2000, 1024, 1000, 960, 896, 840, 768, 750, 720, 640, 600, 512, 500, 480, 448, 420, 384, 360, 320, 300,
    256,  240,  192,  180, 160, 128, 120, 110, 100, 90,  64,  60,  32,  30,  28,  24,  16,  8,   0,
};

constexpr const char* kFormFactors[kDeviceTypeCount] = {
    "2.5\"", "1.8\"", "Module", "CFast", "mSATA", "BGA_NAND_uSSD", "M.2", "Module", "Module", "Module", "2.5 Lite",
};

constexpr int kModuleDeviceType = 2;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

int CapacityTableGb(int index) { return index >= 0 && index < kCapacityEntries ? kCapacityGb[index] : -1; }

// Matches the whole text only: "512" finds entry 12, while "0512" or "512GB" gives -1.
int CapacityTableIndex(const std::string& text) {
  for (int i = 0; i < kCapacityEntries; ++i) {
    if (text == std::to_string(kCapacityGb[i])) return i;
  }
  return -1;
}

std::string FormFactorOfDeviceType(int index) {
  return index >= 0 && index < kDeviceTypeCount ? kFormFactors[index] : "";
}

int DeviceTypeOfFormFactor(const std::string& text) {
  if (StartsWithNoCase(text, kFormFactors[kDeviceType25Lite])) return kDeviceType25Lite;
  for (int i = 0; i < kDeviceTypeCount; ++i) {
    // "Module" stands at entries 2, 7, 8 and 9 and is skipped here, so that text always ends at
    // entry 2.
    if (std::string_view(kFormFactors[i]) != kFormFactors[kModuleDeviceType] && StartsWithNoCase(text, kFormFactors[i]))
      return i;
  }
  return kModuleDeviceType;
}

std::string ModelNameOfDeviceType(int index) { return index == 3 ? "CFast" : "SATA SSD"; }

int FwVersionIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast keeps a negative char out of toupper, where it would be undefined; lowercase is
  // accepted, so 'b' gives 11.
  const int upper = std::toupper(static_cast<unsigned char>(c));
  if (upper >= 'A' && upper <= 'Z') return 10 + (upper - 'A');
  if (c == '.') return 36;
  return -1;
}

int FwVersionEntries(int list) { return list == kFwVersionDotList ? 37 : 36; }

char FwVersionChar(int index) {
  if (index >= 0 && index <= 9) return static_cast<char>('0' + index);
  if (index >= 10 && index <= 35) return static_cast<char>('A' + (index - 10));
  if (index == 36) return '.';
  return 0;
}

std::string FwVersionText(const FwVersionSelection& selection) {
  std::string text;
  for (int list = 0; list < kFwVersionLists; ++list) {
    const int index = selection[list];
    // The entry count is checked per list, so index 36 is '.' in the fourth list but '?' in the
    // others; -1 also ends as '?'.
    const char c = index < FwVersionEntries(list) ? FwVersionChar(index) : 0;
    text.push_back(c ? c : '?');
  }
  return text;
}

}  // namespace settings
