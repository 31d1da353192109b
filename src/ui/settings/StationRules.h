// Per-station rules of the parameter file: which section holds each per-station
// flag, and the check boxes that a station fixes.
//
// The runs read these flags from the station section ("04_MP", "02_RDT", ...);
// the page writes each one where its reader looks for it, and for the other
// stations into a fixed section ([Options], [RDT]) where no run reads it.
#pragma once

#include <string>

#include "ui/settings/SettingsPageState.h"

namespace settings {

bool IsBurnInStation(int station);  // RDT, ReRDT
bool IsMpStation(int station);      // MP, ReMP, EraseMP

// The section of each per-station flag for `station`.
std::string ForceToEraseSection(int station);   // [Options] for RDTResult and QC
std::string SkipScanBadSection(int station);    // station section for RDT, ReRDT
std::string BurnInPreTestSection(int station);  // station section for RDT, ReRDT and the MP stations
std::string CheckRdtTableSection(int station);  // station section for the MP stations
std::string CheckBbtSection(int station);       // station section for ReMP
// Do_RDT: the station section for RDT and ReRDT (their burn-in flow reads it) and
// [RDT] (the tester session's info line reads it there) for every station.
bool DoRdtInStationSection(int station);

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
