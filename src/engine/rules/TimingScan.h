// The pure parts of the flash interface timing-window scan: the duty order, the pad
// and drive parameter block laid from the recipe, the window table with its common
// windows, and the signed offsets kept for the info block. The step that talks to
// the drive is CMPEngine::Scan_Flash_SDLL (MPEngineTimingScan.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/layouts/TimingScanLayout.h"

namespace timingscan {

inline constexpr int kDutyCount = 16;
// Duty index -> duty value: index 2k gives k, index 2k + 1 gives k + 8.
inline constexpr uint8_t kDutyOrder[kDutyCount] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

// Keys of section Options that fill block bytes 0..17, in byte order.
inline constexpr const char* kSettingKeys[padblock::kKeyBytes] = {
    "FlashInterface", "FlashClock",   "FlashODT",      "FlashDrive",  "PadODTEnable", "PadODT",
    "PadDriveEnable", "PadDrive-ALE", "PadDrive-CLE",  "PadDrive-WE", "PadDrive-RE",  "PadDrive-FRDY",
    "PadDrive-WP",    "PadDrive-DQS", "PadDrive-DATA", "PadDrive-CE", "Round",        "Scan_Interval"};

// What the block is laid from. keyValues[n] of 0 keeps byte n as it was; byteTexts
// are the trimmed "Byte_%d" texts (empty = keep).
struct PadRecipe {
  int flashInterface = 0;  // the engine's choice, before the keys
  int flashClock = 0;
  std::array<int, padblock::kKeyBytes> keyValues{};
  std::string ldpcText;  // Scan_LDPC_Error_Bit, trimmed; empty = 0x03FF
  std::array<std::string, padblock::kOverridable> byteTexts{};
};

// The fixed pattern table of bytes 512..993.
std::array<uint8_t, padblock::kPatternBytes> PatternTable();
// The whole 1024-byte block.
std::array<uint8_t, padblock::kSize> LayPadBlock(const PadRecipe& recipe);

// A window centre minus the current delay as kept for the info block: a difference
// above 0 as it is, 0 or less as its magnitude with bit 15 set (0 gives 0x8000).
uint32_t SignMagnitude(int difference);

// Window table: for each duty value, 512 entries; entry
// ((channel x banks + bank) x dies + die) x 4 + edge (0 read min, 1 read max,
// 2 write min, 3 write max). 128 (channel, bank, die) triples at most.
inline constexpr int kEntriesPerDuty = 512;
inline constexpr int kTriples = kEntriesPerDuty / 4;
inline constexpr uint32_t kUnscanned = 255;
class WindowTable {
 public:
  WindowTable() { Clear(); }
  void Clear() { entries_.assign(static_cast<size_t>(kDutyCount) * kEntriesPerDuty, kUnscanned); }
  void SetGeometry(int banks, int dies) {
    banks_ = banks;
    dies_ = dies;
  }
  uint32_t& At(int duty, int channel, int bank, int die, int edge) {
    return entries_[Index(duty, channel, bank, die, edge)];
  }
  uint32_t At(int duty, int channel, int bank, int die, int edge) const {
    return entries_[Index(duty, channel, bank, die, edge)];
  }

 private:
  size_t Index(int duty, int channel, int bank, int die, int edge) const {
    return static_cast<size_t>(duty) * kEntriesPerDuty +
           static_cast<size_t>(((channel * banks_ + bank) * dies_ + die) * 4 + edge);
  }
  std::vector<uint32_t> entries_;
  int banks_ = 1;
  int dies_ = 1;
};

// The window all banks and dies of a channel share at one duty: the largest
// minimum (from 0) and the smallest maximum (from 511) of edge pair `firstEdge`
// (0 read, 2 write).
struct Window {
  uint32_t min = 0;
  uint32_t max = 511;
  int Width() const { return static_cast<int>(max) - static_cast<int>(min); }
  uint32_t Centre() const { return (min + max) >> 1; }
};
Window CommonWindow(const WindowTable& table, int duty, int channel, int banks, int dies, int firstEdge);

// "Byte_%d" text: at most two leading hexadecimal digits; false (keep) without one.
bool ParseHexByte(const std::string& text, uint8_t& value);

}  // namespace timingscan
