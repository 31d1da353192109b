// What choosing an entry of the page's lists does to the other values of the page
// (the values only; showing and hiding controls is the window's): the controller,
// the device type, and the MP firmware-version characters.
#pragma once

#include "ui/settings/SettingsPageState.h"

namespace settings {

inline constexpr int kQx7310ControllerKind = 11;
// The second MP firmware-version character "U" marks VeloxMLC firmware.
inline constexpr int kVeloxMlcFwVersion = 30;

// Sets the QX7310 as the chosen controller (kind 11).
void SelectQx7310(SettingsPageState& state);

// "Controller Type" chosen: the QX7310's defaults (SATA speed GEN3, firmware
// versions "M01." with the burn-in row's first and fourth lists alike, device type
// 0 with its DDR size and model name, "Set SSD Size" and "Check Self_BurnIn Table"
// cleared).
void ControllerChosen(SettingsPageState& state);

// "Device Type" entry chosen: its model name, DDR size 32, "Use Partial Size" cleared.
void DeviceTypeChosen(SettingsPageState& state, int deviceType);

// An entry of MP firmware-version list `list` (0-4) chosen; the second list
// decides whether MP images must be VeloxMLC firmware.
void MpFwVersionChosen(SettingsPageState& state, int list, int entry);

}  // namespace settings
