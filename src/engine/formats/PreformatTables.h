// Built-in tables of the preformat step: the default SMART attribute array sent
// with the info block, the catalogue entry of attribute 0xB7, the texts of the
// drive's error-case bits in their two wordings, and the DPS tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace preformat {

inline constexpr size_t kSmartEntrySize = 16;
inline constexpr size_t kSmartEntries = 30;  // entries of the array the steps walk
inline constexpr size_t kDefaultSmartRows = 18;
inline constexpr size_t kDpsTableSize = 2048;

// The 18-entry default table (bytes 512-799 of the info-write block).
extern const uint8_t kDefaultSmartTable[kDefaultSmartRows][kSmartEntrySize];
// Attribute 0xB7 as the built-in catalogue gives it.
extern const uint8_t kSmartB7Entry[kSmartEntrySize];

// Text of an error-case bit (0x01 ... 0x80) while polling went well; burnIn
// chooses the burn-in wording of bit 0x08 after a failed command.
const char* ErrorCaseTextPolling(uint8_t bit);
const char* ErrorCaseTextFailedCommand(uint8_t bit, bool burnIn);

enum class DpsTable { None, Tlc128G, Tlc64G, Mlc128G };
// The table for a drive: TLC with die-capacity code 4 or 3, MLC with code 4.
DpsTable ChooseDpsTable(bool tlc, bool mlc, int dieCapacityCode);
const char* DpsTableName(DpsTable table);  // "DPS_Data_TLC_128G" ...
// The 2048 bytes of a table (None: nullptr).
const uint8_t* DpsTableData(DpsTable table);

// Preformat time limit in seconds by physical size (MB) and channel count.
int TimeLimitSeconds(uint64_t physicalSizeMB, int channels);

}  // namespace preformat
