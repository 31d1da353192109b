// Per-station rules of the settings page: the burn-in and MP stations, and the
// check boxes that a station fixes.
//
// The runs read the per-station flags from the station section ("04_MP", "02_RDT",
// ...); the page writes each one where its reader looks for it, and for the other
// stations into a fixed section ([Options]) where no run reads it. The recipe-key
// catalogue's rows (engine/RecipePageKeys.h) say which stations' sections hold
// each flag.
#pragma once

#include <string>

#include "ui/settings/SettingsPageState.h"

namespace settings {

bool IsBurnInStation(int station);  // RDT, ReRDT
bool IsMpStation(int station);      // MP, ReMP, EraseMP

// The check boxes the station's layout sets or clears (its other boxes keep their
// values): "Check Self_BurnIn Table", "Check && Keep RDT result" and the burn-in
// pre-test: on for RDT and ReRDT, off for EraseAll, RDTResult and QC, and for the
// MP stations as SelfBurnInTableChanged gives it.
void ApplyStationValues(SettingsPageState& state);

// The first MP firmware-version entry ("C") of firmware that runs the burn-in
// pre-test in an MP station.
inline constexpr int kBurnInMpFwVersion = 12;
// "Check Self_BurnIn Table" changed: the pre-test flag is on while the box is
// checked and the MP firmware version begins with "C".
void SelfBurnInTableChanged(SettingsPageState& state);

}  // namespace settings
