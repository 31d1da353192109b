/*
 * Prepares the page's data before any parameter file is read. InitialiseSettingsPage resets the
 * state, picks the path from the tool settings or the tool folder, then fills the flash list and
 * adds the first message. The small helpers serve the message list and the paths.
 */
#include "ui/settings/SettingsPageState.h"

#include "device/Globals.h"
#include "engine/FormatText.h"
#include "platform/Profile.h"
#include "ui/settings/FlashList.h"

namespace settings {

std::string StationSection(const SettingsPageState& state) { return GetStationFolderName(state.station); }

void AddMessageLine(SettingsPageState& state, const std::string& text) { state.messages.push_back(text); }

void ClearMessageList(SettingsPageState& state) { state.messages.clear(); }

std::string ToolFolder() {
  std::string folder = g_strToolFolder.Get();
  return folder.empty() ? ".\\" : folder;
}

std::string DefaultParamPath() { return ToolFolder() + "param.ini"; }

void InitialiseSettingsPage(SettingsPageState& state) {
  // Must stay first: it also drops old messages and the asLoaded snapshot.
  state = SettingsPageState{};
  state.moduleFolder = GetModuleDirectory();
  const std::string chosen =
      TrimText(plat::GetProfileString(kGeneralInfoSection, "IniFilePath", "", kToolSettingPath, 260));
  state.paramPath = chosen.empty() ? DefaultParamPath() : chosen;
  state.openConfigFile = plat::GetPrivateProfileInt(kGeneralInfoSection, "OpenIniFile", 1, kToolSettingPath) != 0;
  LoadFlashList(state, "", true, "");
  AddMessageLine(state, "Tool for Setting config. ini file.");
}

}  // namespace settings
