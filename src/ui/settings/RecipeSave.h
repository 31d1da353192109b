// Writing the parameter file from the settings page: "Create Ini" (checked against
// the drive in the tester first), "Save" and "Save as", and the save they share.
//
// Everything is checked before anything is written. The parameter file is then
// replaced as a whole (a new file beside it, renamed over it), so a refused or
// failed write leaves the old file exactly as it was. Messages go to the message
// box sink and the page's message list.
#pragma once

#include <functional>
#include <string>

#include "ui/settings/SettingsPageState.h"

namespace settings {

// Reads the drive in the first tester slot that answers into the page (flash
// capacity, package count, flash ID, SATA speed, VeloxMLC, DRAM size, channels;
// the flash row found), reporting its own failures; false when no drive was read.
using FlashDetector = std::function<bool(SettingsPageState&)>;

// The save: `fresh` writes a new file, otherwise the file at "Path:" (every command
// of the page) keeps every key the page does not write. Also writes TestStation and IniFilePath
// of MPToolSetting.ini and the serial-number rule. False, with the message shown,
// when the recipe is refused or a file cannot be written.
bool SaveParameterFile(SettingsPageState& state, bool fresh);

// "Create Ini": tester mode only; the MP BIN re-checked; the serial number's length,
// then the drive read through `detect`, and for every station but EraseAll the
// typed total capacity (rounded, halved for VeloxMLC), DDR size and "Set SSD Size"
// compared with it; then the parameter file at "Path:" edited (keys the page does
// not write stay). After success the page is locked and saved, as after Save;
// after a refusal the commands are enabled again. True when the file was written;
// the window then opens it when state.openConfigFile is set.
bool CreateIni(SettingsPageState& state, const FlashDetector& detect);

// The three steps of CreateIni, for a window that reads the drive off its own
// thread: the checks before the read (false: stopped, the message shown), the
// read itself (touches only `state`; the recipe values the page shows are kept),
// and the compare and write after it (`driveFound`: what the read gave).
bool BeginCreateIni(SettingsPageState& state);
bool ReadDriveForCreateIni(SettingsPageState& state, const FlashDetector& detect);
bool FinishCreateIni(SettingsPageState& state, bool driveFound);

// "Save": the MP BIN re-checked, the CE map's CE0 of channel 0 required, the save,
// the saved file copied over the working .\param.ini unless it is that file, the
// page locked and loaded again. A refused save keeps the page unlocked and copies
// nothing.
bool Save(SettingsPageState& state);

// "Save as" to `chosenPath` (the file dialog's choice): as Save, but the chosen file
// first becomes a copy of the working file, so that the keys the page does not
// write survive, and is then copied over the working file.
bool SaveAs(SettingsPageState& state, const std::string& chosenPath);

// True when `path` names the working parameter file .\param.ini (resolved, case
// ignored, or the same file through a link).
bool IsWorkingParamFile(const std::string& path);

}  // namespace settings
