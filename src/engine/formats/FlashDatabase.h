// The flash database FlashInfo.ini: "TotalCount" of [General Info] and one section
// "Flh_<n>" per flash part (Flh_ID, Flh_MPBinType, ...).
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kFlashInfoIniPath = ".\\Configuration\\System\\FlashInfo.ini";

// The entry numbers n with first <= n < TotalCount whose section "Flh_<n>" exists
// in `file`, ascending. A gap in the numbering skips only the missing numbers, and
// a hand-edited TotalCount never makes a caller try numbers the file lacks.
std::vector<int> FlashDatabaseEntries(const std::string& file, int first);
