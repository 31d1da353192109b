// Moving values between the settings page's controls and its state, both ways
// (what the page's data exchange did). Lists whose selection is none leave the
// state's value as it is, so that a stored value the list cannot show (a board
// type above 5, a temperature not in the list) survives an edit of other fields.
#pragma once

#include "ui/settings/PageControls.h"
#include "ui/settings/SettingsPageState.h"

namespace settings {

// State -> controls: texts, checks, selections, the flash list's rows and the
// message list.
void ControlsFromState(const PageControls& controls, const SettingsPageState& state);

// Controls -> state.
void StateFromControls(const PageControls& controls, SettingsPageState& state);

}  // namespace settings
