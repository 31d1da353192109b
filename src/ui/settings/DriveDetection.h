// Reading the drive in a tester from the settings page: the flash detection that
// "Create Ini" runs (the first tester slot whose drive comes up), and the
// "Detect" and "Detect ID" buttons (the first mapped drive).
//
// Each opens the drive with a probe-form engine that lives only for the one read.
// Which drive is read: in tester mode the tester slot table (the boards' own slot
// numbers, CSataTester) - never a port-map index, which is no PhysicalDrive
// number; in U2A mode the port map of the enumeration library, refilled whole
// (ListRootDevice) and matched to slots as the main page does (MapDetectSlots).
#pragma once

#include <functional>
#include <string>

#include "ui/settings/SettingsPageState.h"

namespace settings {

// Refills g_RootDevice before a U2A mapping; ListRootDevice by default.
using Enumerate = std::function<void()>;

// The flash of the drive in the first tester slot that comes up, into the page
// (capacity, package count, ID, SATA speed, VeloxMLC, DRAM, channels, flash type
// and maker, the flash row found). Failures go to the message list and message
// boxes; false when no drive was read. Tester mode (Create Ini's check).
bool DetectFlash(SettingsPageState& state);

// The drive "Detect" or "Detect ID" reads: a PhysicalDrive number in tester mode,
// a port-map index in U2A mode; 0 for none.
int DetectDeviceIndex(bool detectId, const Enumerate& enumerate);

// "Detect": the drive's flash ID, the flash list filtered by it and its row
// selected. True when the ID was read (the window then opens the list).
bool DetectButton(SettingsPageState& state, const Enumerate& enumerate);

// "Detect ID": the running code, firmware version and date, info-block interface
// and clock, and the flash IDs of every CE, in message boxes. U2A mode only.
void DetectIdButton(SettingsPageState& state, const Enumerate& enumerate);

}  // namespace settings
