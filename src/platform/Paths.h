// Path translation. The code keeps the system's own path texts
// (".\Configuration\System\MPToolSetting.ini", "C:\MP_SSD_NODE\AutoMapping.ini");
// ToHostPath maps such a text to a host path:
//   - ".\x" and bare relative texts are relative to the current folder (the tool folder);
//   - "\" separators become "/";
//   - "X:\..." maps below the configured root folder of drive letter X;
//   - each existing component is looked up case-insensitively when the exact case
//     does not exist (the original file system is case-insensitive).
// Host paths (starting with "/") pass through unchanged apart from the case lookup.
#pragma once

#include <string>
#include <string_view>

namespace plat {

std::string ToHostPath(std::string_view systemPath);

// Root folder of drive letter `letter` ('A'..'Z', either case). Default: the folder
// "drive_<letter>" (lower-case letter) inside the current folder; overridable by the
// platform settings file and by the environment variable FERRO_DRIVE_<LETTER>.
std::string DriveRoot(char letter);
void SetDriveRoot(char letter, const std::string& hostFolder);

// The drive letter of the tool folder (default 'C'; FERRO_TOOL_DRIVE or platform settings).
char ToolDriveLetter();
void SetToolDriveLetter(char letter);

// Resets drive roots and the tool drive letter to their configured defaults.
void ResetPathConfig();

}  // namespace plat
