/*
 * Reads settings afresh at every call and caches nothing, so a newly chosen parameter path takes
 * effect at the next ParamString or ParamInt, while the ToolSetting pair stays on one fixed file
 * and section.
 */
#include "engine/EngineSettings.h"

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "platform/Profile.h"

std::string EngineParamIniPath() {
  // Get runs once and its copy is both tested and returned; a second call could see a path changed
  // in between.
  std::string path = g_strParamIniPath.Get();
  return path.empty() ? GetParamIniPath() : path;
}

std::string EngineToolFolder() { return g_strToolFolder.Get(); }

std::string ParamString(const char* section, const char* key, const char* defaultValue, uint32_t bufferSize) {
  return plat::GetProfileString(section, key, defaultValue, EngineParamIniPath(), bufferSize);
}

int ParamInt(const char* section, const char* key, int defaultValue) {
  return plat::GetPrivateProfileInt(section, key, defaultValue, EngineParamIniPath().c_str());
}

std::string ToolSettingString(const char* key, const char* defaultValue, uint32_t bufferSize) {
  return plat::GetProfileString(kGeneralInfoSection, key, defaultValue, kToolSettingPath, bufferSize);
}

int ToolSettingInt(const char* key, int defaultValue) {
  return plat::GetPrivateProfileInt(kGeneralInfoSection, key, defaultValue, kToolSettingPath);
}
