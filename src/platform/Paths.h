// Path translation. The code keeps the system's own path texts
// (".\Configuration\System\MPToolSetting.ini", "C:\MP_SSD_NODE\AutoMapping.ini");
// ToHostPath maps such a text to a host path:
//   - ".\x" and bare relative texts are relative to the current folder (the tool folder);
//   - "\" separators become "/";
//   - "X:\..." maps below the configured root folder of drive letter X, which is
//     made (that one level) when missing, as a drive's root always exists;
//   - each existing component is looked up case-insensitively when the exact case
//     does not exist (the original file system is case-insensitive).
// Host paths (starting with "/") pass through unchanged apart from the case lookup.
// A text starting with a single "\" is below the root of the tool drive; "\\..."
// (network and device names) only has its separators turned. "." components are
// dropped and ".." is applied to the text. The result is absolute; a trailing
// separator is kept.
#pragma once

#include <string>
#include <string_view>

namespace plat {

std::string ToHostPath(std::string_view systemPath);

// A path as a message names it: the host path of the file (ToHostPath), so that the
// operator finds it on this PC; an empty text stays empty (no file was named).
inline std::string ShownPath(std::string_view systemPath) {
  return systemPath.empty() ? std::string() : ToHostPath(systemPath);
}

// ToHostPath for callers that check the file it names themselves (the settings
// reads): the case lookups of a path whose every component existed are remembered
// per folder it is taken from (current folder or drive root), so a repeated
// translation costs no file system calls beyond finding that folder. `remembered`
// tells whether the result came from memory; a caller that then finds no file there
// translates again with `fresh` set, which looks again and remembers anew.
std::string ToHostPathRemembered(std::string_view systemPath, bool fresh, bool* remembered);

// The translation of `systemPath` for the case that every component exists as
// written, worked out without asking the file system, and not made absolute: a
// path taken from the current folder (".\x", "x", or a drive letter whose root
// folder is relative) stays relative to it, so the file it names is the one below
// the current folder at the moment it is opened. Where that file exists, it is the
// file ToHostPath names (the settings reads try it first).
std::string ExactHostPath(std::string_view systemPath);
void ExactHostPath(std::string_view systemPath, std::string& path);  // into `path`

// Root folder of drive letter `letter` ('A'..'Z', either case). Default: the folder
// "drive_<letter>" (lower-case letter) inside the current folder; overridable with the
// platform setting "DriveRoot_<LETTER>" (environment FERRO_DRIVEROOT_<LETTER>, or key
// DriveRoot_<LETTER> of [Platform] in ferrodan-platform.ini, see PlatformConfig.h).
// A relative root is taken relative to the current folder.
std::string DriveRoot(char letter);
void SetDriveRoot(char letter, const std::string& hostFolder);
// DriveRoot as a program whose current folder is `hostFolder` finds it (a relative
// root lies below that folder), without entering it.
std::string DriveRootIn(char letter, const std::string& hostFolder);

// The drive letter of the tool folder: platform setting "ToolDrive" (environment
// FERRO_TOOLDRIVE), default 'C'.
char ToolDriveLetter();
void SetToolDriveLetter(char letter);

// Drops the Set... overrides: drive roots and the tool drive letter follow the
// platform settings again.
void ResetPathConfig();

}  // namespace plat
