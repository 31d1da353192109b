// Settings as the engine reads them: key by key at the moment they are needed,
// through the profile functions, from the parameter file in use (the path the
// process keeps in g_strParamIniPath, ".\param.ini" when none was chosen) and
// from the tool settings file. Missing files and keys give the caller's default.
#pragma once

#include <cstdint>
#include <string>

// The parameter file in use (a copy of the process-wide path, read under its lock).
std::string EngineParamIniPath();
// The tool folder text (with its trailing "\"); its first character names the drive
// of the shared "SATA_Setting.ini".
std::string EngineToolFolder();

// param.ini. bufferSize as the profile call's buffer: at most bufferSize - 1 characters.
std::string ParamString(const char* section, const char* key, const char* defaultValue = "", uint32_t bufferSize = 256);
int ParamInt(const char* section, const char* key, int defaultValue);

// .\Configuration\System\MPToolSetting.ini, section "General Info".
std::string ToolSettingString(const char* key, const char* defaultValue = "", uint32_t bufferSize = 256);
int ToolSettingInt(const char* key, int defaultValue);
