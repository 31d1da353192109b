// Settings of the Linux platform layer itself (not of the tool): where drive
// letters live, which transport to use, where debug output goes, ...
//
// PlatformSetting(key, default) looks, in this order, at
//   1. the environment variable FERRO_<KEY in upper case> ("DriveRoot_C" -> FERRO_DRIVEROOT_C),
//   2. key `key` of section [Platform] in "ferrodan-platform.ini" in the current folder,
//   3. `defaultValue`.
// An environment variable that is set wins even when empty.
#pragma once

#include <string>

namespace plat {

inline constexpr const char* kPlatformSettingsFile = "ferrodan-platform.ini";
inline constexpr const char* kPlatformSettingsSection = "Platform";

std::string PlatformSetting(const std::string& key, const std::string& defaultValue);

// The environment variable name for `key` ("ToolDrive" -> "FERRO_TOOLDRIVE").
std::string PlatformSettingEnvName(const std::string& key);

}  // namespace plat
