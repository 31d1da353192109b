// The fixed lists of the settings page and what their entries stand for in the
// parameter file: capacities, device types and their form factors, the
// firmware-version characters, and the sizes of the percent, threshold and
// temperature lists.
#pragma once

#include <array>
#include <string>

namespace settings {

// "Maximum capacity" / "Minimum capacity": 39 sizes in GB, index 0 to 38, the last
// being 0 (no limit).
inline constexpr int kCapacityEntries = 39;
inline constexpr int kNoCapacityLimitIndex = 38;
int CapacityTableGb(int index);                   // -1 outside the table
int CapacityTableIndex(const std::string& text);  // the entry whose text equals `text`, else -1

// "Device Type": entries 0-10, and the form-factor text each writes as "SSD Size":
// 2.5" 1.8" Module CFast mSATA BGA_NAND_uSSD M.2 Module Module Module "2.5 Lite".
inline constexpr int kDeviceTypeCount = 11;
inline constexpr int kDeviceType25Lite = 10;
std::string FormFactorOfDeviceType(int index);  // "" outside the list
// The entry a stored form factor selects: prefix compare without regard to case,
// "2.5 Lite" before the 2.5" form; "Module" and any other text select entry 2.
int DeviceTypeOfFormFactor(const std::string& text);
// The model name that choosing the entry puts into "Model Name".
std::string ModelNameOfDeviceType(int index);

// "SATA Speed": GEN1, GEN2, GEN3, written as 1, 2, 3.
inline constexpr int kSataSpeedCount = 3;
// "Board Type": Default, 25INCH, UNIT, OneSIDE, MO297, M2.
inline constexpr int kBoardTypeCount = 6;
// "Flash Interface": Default, Toggle 2, Toggle 1.
inline constexpr int kFlashInterfaceCount = 3;

// Highest index of each numbered list.
inline constexpr int kMaxBadPercentTop = 99;      // "default", 1-99
inline constexpr int kRdtMaxBadPercentTop = 100;  // "Don't care", "Auto", 1-99 (index n = n - 1 percent)
inline constexpr int kRdtFailPercentTop = 99;     // "Don't care", 1-99
inline constexpr int kFixedTemperatureTop = 99;   // "External", "Internal", 2-99
inline constexpr int kEccThresholdTop = 560;      // "default", 1-560

// The five firmware-version lists of each row: "0"-"9" (index 0-9), "A"-"Z"
// (10-35); the fourth list also "." (36).
inline constexpr int kFwVersionLists = 5;
inline constexpr int kFwVersionDotList = 3;
using FwVersionSelection = std::array<int, kFwVersionLists>;
int FwVersionIndex(char c);                                      // -1 for other characters
int FwVersionEntries(int list);                                  // 36, or 37 for the fourth list
char FwVersionChar(int index);                                   // 0 outside 0..36
std::string FwVersionText(const FwVersionSelection& selection);  // five characters, "?" for none

}  // namespace settings
