// Which controls of the settings page are shown, enabled and checked: the layout of
// each test station, the controls that edit mode enables, and the CE map boxes.
//
// Controls are named by their page control ids; the window keeps one widget per id
// and applies the changes. A station's layout changes only the controls it names:
// the others keep their state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ui/settings/SettingsPageState.h"

namespace settings {

struct ControlChange {
  std::optional<bool> visible;
  std::optional<bool> enabled;
  std::optional<bool> checked;
};

// Control id -> its final change after the base state and the station's own steps.
using LayoutChanges = std::map<int, ControlChange>;

// Page control ids the rules below refer to by name.
namespace ctl {
inline constexpr int kStartSerialNum = 1218, kSerialNumButton = 1779, kModelName = 1217;
inline constexpr int kControllerType = 1520, kDeviceType = 1536, kSetSsdSize = 1553;
inline constexpr int kSsdSizeUnit = 1567, kSsdSize = 1221, kUsePartialSize = 1641;
inline constexpr int kForceToErase = 1539, kSelfBurnInTable = 1570, kBurnInPreTest = 1547;
inline constexpr int kCheckKeepRdt = 1579, kBurnInFwGroup = 1568, kRdtGroup = 1589;
inline constexpr int kCeMapEnable = 1901;
}  // namespace ctl

// The layout for `station` (0 to 8; any other number gets the base state only).
// `setSsdSizeChecked` decides whether the size group shows the size box and unit.
LayoutChanges StationLayout(int station, bool setSsdSizeChecked);

// The controls edit mode enables together ("Use Partial Size" is never enabled).
const std::vector<int>& EditControlIds();

// The 16 CE boxes and their two groups, channel 0 then channel 1.
const std::vector<int>& CeMapControlIds();

// The CE boxes can be changed only in edit mode with "Enable" checked.
bool CeBoxesEnabled(bool editMode, bool ceMapEnableChecked);

// "Enable" of the CE map clicked: unchecking clears all 16 boxes.
void CeMapEnableClicked(SettingsPageState& state, bool checked);

}  // namespace settings
