/*
 * Applies the side effects of a list choice to the page state alone, without touching a widget, so
 * the caller has to run ControlsFromState to show them.
 */
#include "ui/settings/PageChoices.h"

namespace settings {

void SelectQx7310(SettingsPageState& state) {
  state.controller = 0;
  state.controllerSelected = true;
  state.controllerKind = kQx7310ControllerKind;
}

void ControllerChosen(SettingsPageState& state) {
  state.controllerSelected = false;
  state.checkSelfBurnInTable = false;
  state.setSsdSize = false;
  SelectQx7310(state);
  state.sataSpeed = 2;
  state.mpFwVersion[0] = 22;
  state.mpFwVersion[1] = 0;
  state.mpFwVersion[2] = 1;
  state.mpFwVersion[3] = 36;
  state.burnInFwVersion[0] = 22;
  state.burnInFwVersion[3] = 36;
  DeviceTypeChosen(state, 0);
  // Must follow DeviceTypeChosen, which writes the model name of device type 0 into the same
  // field.
  state.modelName = "SATA SSD";
}

void DeviceTypeChosen(SettingsPageState& state, int deviceType) {
  // Cleared before the range check, so even a choice of -1 resets it.
  state.usePartialSize = false;
  if (deviceType < 0 || deviceType >= kDeviceTypeCount) return;
  state.deviceType = deviceType;
  state.ddrSize = "32";
  state.modelName = ModelNameOfDeviceType(deviceType);
}

void MpFwVersionChosen(SettingsPageState& state, int list, int entry) {
  if (list < 0 || list >= kFwVersionLists || entry < 0 || entry >= FwVersionEntries(list)) return;
  state.mpFwVersion[static_cast<size_t>(list)] = entry;
  if (list == 1) state.needVeloxMLC = state.controller == 0 && entry == kVeloxMlcFwVersion;
}

}  // namespace settings
