/*
 * Keeps the self burn-in, RDT result and pre-test flags in line with the station.
 * ApplyStationValues first sets the flags a station fixes, then lets SelfBurnInTableChanged derive
 * the pre-test for MP stations. Only the state changes, so callers refresh the controls.
 */
#include "ui/settings/StationRules.h"

#include "device/StationHelpers.h"

namespace settings {

bool IsBurnInStation(int station) { return station == kStationRDT || station == kStationReRDT; }

bool IsMpStation(int station) { return station == kStationMP || station == kStationReMP || station == kStationEraseMP; }

void ApplyStationValues(SettingsPageState& state) {
  switch (state.station) {
    case kStationEraseAll:
    case kStationRDTResult:
    case kStationQC:
      state.checkSelfBurnInTable = false;
      state.checkKeepRdtResult = false;
      state.burnInPreTest = false;
      break;
    case kStationRDT:
    case kStationReRDT:
      state.checkSelfBurnInTable = false;
      state.checkKeepRdtResult = false;
      state.burnInPreTest = true;
      break;
    case kStationMP:
      state.checkSelfBurnInTable = true;
      state.checkKeepRdtResult = false;
      break;
    case kStationReMP: state.checkSelfBurnInTable = false; break;
    case kStationEraseMP:
      state.checkSelfBurnInTable = false;
      state.checkKeepRdtResult = false;
      break;
    default:  // UpdateFW: no box is fixed
      break;
  }
  // Must follow the switch, which sets the table flag this reads: ReMP and EraseMP always end
  // without pre-test, MP only has it with the burn-in version entry.
  if (IsMpStation(state.station)) SelfBurnInTableChanged(state);
}

void SelfBurnInTableChanged(SettingsPageState& state) {
  state.burnInPreTest = state.checkSelfBurnInTable && state.mpFwVersion[0] == kBurnInMpFwVersion;
}

}  // namespace settings
