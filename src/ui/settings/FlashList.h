// The "Flash" list of the settings page: built from the flash database
// (FlashInfo.ini) or from the flash records the MP BIN collection carries,
// optionally filtered by a flash ID; the lookup of a row by flash ID and package
// count; and what choosing a row copies into the page.
#pragma once

#include <cstdint>
#include <string>

#include "ui/settings/SettingsPageState.h"

namespace settings {

inline constexpr const char* kFlashDatabasePath = ".\\Configuration\\System\\FlashInfo.ini";

// The number of ID-text characters compared: 17 (six bytes), or the first
// FlashIDCheckDigital bytes (3 x n - 1 characters) when that key of [Options] of
// the working parameter file holds n from 1 to 7.
size_t FlashIdCompareLength();

// Rebuilds state.flashRows (row 0 "Unknown" first) and selects row 0.
// The database is used when FlashInfo.ini exists under the program folder's
// Configuration\System and UseFlashDBFile of MPToolSetting.ini is non-zero, and it
// is read from there; otherwise the records of the MP BIN at `binPath` (when empty:
// ISP_MPBINCode of the working parameter file, else the first .\FW\MP\*.bin).
// A row is added when `listAll` is set or `filterId` is empty, else when
// `filterId` equals the start of the row's ID text or second ID text (case ignored).
// Failures show their message box and leave the list with "Unknown" only.
void LoadFlashList(SettingsPageState& state, const std::string& binPath, bool listAll, const std::string& filterId);

// What FindFlashIndex looks for.
struct FlashKey {
  std::string id;              // an ID text
  bool reportMissing = false;  // show "%s is not found!" when no row matches
  uint32_t packageCount = 0;   // 0: any
  bool firstIdOnly = false;    // do not match second IDs
};
// The first row from 1 whose ID text (or second ID text) starts like key.id and
// whose package count matches; 0 when none.
int FindFlashIndex(const SettingsPageState& state, const FlashKey& key);

// Copies the selected row into the page: the flash values, the ECC thresholds,
// the test loops and the bad-block limits (row 0 or no selection copies nothing of
// these); then Current_DeviceSize of the working parameter file (when non-zero)
// replaces the capacity, the total capacity box shows it, and a checked
// "Set SSD Size" gets the usable size of the raw size.
void ShowFlashInfo(SettingsPageState& state);

// The flash maker from a JEDEC manufacturer byte; an unknown byte adds
// "UnKnown Flash Maker Code." to the message list and gives false.
bool SetFlashMakerName(SettingsPageState& state, uint8_t jedec);

// "Manual": the whole list from the chosen MP BIN (or the database).
void ShowManualFlashList(SettingsPageState& state);

}  // namespace settings
