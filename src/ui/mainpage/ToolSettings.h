// The tool-wide settings file ".\Configuration\System\MPToolSetting.ini", section
// "General Info", as the main page reads and writes it. Every key is read on its
// own when it is needed (no cached copy); a missing key gives its default.
#pragma once

#include <string>

#include "device/StationHelpers.h"

namespace mainpage {

// Defaults of the keys the main page reads.
inline constexpr int kDefaultU2AMode = 1;      // "QX_U2A": 1 U2A, 0 tester mode
inline constexpr int kDefaultSlotNumber = 8;   // "SlotNumber"
inline constexpr int kDefaultMappingType = 1;  // "MappingType": mapping by hub
inline constexpr int kDefaultMappingLock = 0;  // "MappingLock"

// Port mapping policies ("MappingType").
enum MappingPolicy : int {
  kMappingNone = 0,
  kMappingByHub = 1,
  kMappingByDriveNo = 2,
};

int ReadToolInt(const char* key, int defaultValue);
// The trimmed text of `key`, at most `maxChars` characters; empty when missing.
std::string ReadToolText(const char* key, size_t maxChars = 259);
bool WriteToolText(const char* key, const std::string& value);
bool WriteToolInt(const char* key, int value);  // written as "%d"

// A flag key written as text ("KeepSN", "Short", "LockIniFile"): set only when its
// text is exactly "1".
bool ReadToolFlag(const char* key);
void WriteToolFlag(const char* key, bool set);  // "1" or "0"

int ReadU2AMode();     // "QX_U2A", default 1
int ReadSlotNumber();  // "SlotNumber" as stored, default 8
// The policy of "MappingType": 1 and 2 as stored, anything else 0 (none).
int ReadMappingType();
bool ReadMappingLock();  // "MappingLock" non-zero

// The shown slot count: 8, 16 or 24 as stored; any other stored value is shown
// as 24 and written back as "24".
int SettleSlotNumber();

}  // namespace mainpage
