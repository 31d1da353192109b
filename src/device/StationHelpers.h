// The station (run mode) of this PC, its folder name, and the fixed paths of the
// working files. Every function reads what it needs when called; none keeps state.
// Paths are system path texts; the platform layer maps them to host files.
#pragma once

#include <string>
#include <string_view>

// Tool-wide settings, section "General Info".
inline constexpr const char* kToolSettingPath = ".\\Configuration\\System\\MPToolSetting.ini";
inline constexpr const char* kGeneralInfoSection = "General Info";

// Caption files by language.
inline constexpr const char* kEnglishCaptionPath = ".\\Configuration\\System\\ENG.ini";
inline constexpr const char* kSimplifiedChineseCaptionPath = ".\\Configuration\\System\\CHS.ini";
inline constexpr const char* kTraditionalChineseCaptionPath = ".\\Configuration\\System\\CHT.ini";

// Station numbers of the "TestStation" setting.
enum TestStationNumber : int {
  kStationEraseAll = 0,
  kStationRDT = 1,
  kStationRDTResult = 2,
  kStationMP = 3,
  kStationReMP = 4,
  kStationEraseMP = 5,
  kStationQC = 6,
  kStationUpdateFW = 7,
  kStationReRDT = 8,
};

// The station number for "TestStation" of MPToolSetting.ini: "EraseAll" 0,
// "RDT" 1, "RDTResult"/"CSB"/"0MB" 2, "MP" 3, "ReMP" 4, "EraseMP" 5, "QC"/"FQC" 6,
// "UpdateFW" 7, "ReRDT" 8. Compared whole and case-sensitively after trimming
// blanks; any other text, an empty value or a missing file gives 1.
int GetTestStation();

// "TestStation" of MPToolSetting.ini as a pass reads it, once: the text as the file
// holds it (at most 10 characters, blanks kept; the report and the info block cut
// and trim it as each needs) and the station number GetTestStation gives for it.
struct StationSetting {
  int number = kStationRDT;
  std::string text;
};
StationSetting ReadStationSetting();

// The station number of a "TestStation" text as GetTestStation compares it (whole,
// case-sensitive, no trimming); -1 for a text that names no station.
int StationNumberOf(std::string_view text);

// "01_EraseAll" .. "09_ReRDT" for stations 0..8; any other number gives "05_ReMP".
std::string GetStationFolderName(int station);

// The "TestStation" text of stations 0..8: "EraseAll", "RDT", "RDTResult", "MP",
// "ReMP", "EraseMP", "QC", "UpdateFW", "ReRDT"; any other number gives "".
std::string GetStationName(int station);

// The line-wide serial-number settings "%c:\SATA_Setting.ini" at the root of the
// tool folder's drive: the first character of g_strToolFolder when that text
// begins with a drive letter ("C:\Tool\"), else the platform's tool drive.
std::string GetSataSettingPath();

// The file of the serial-number rule (and of the bar-code serials): MPToolSetting.ini
// when its UseLocalSN is not 0, else GetSataSettingPath(). Start, the draw and the
// line runner's layout find the rule file so.
std::string SerialNumberFilePath();

// Folder of the running program without a final separator (host form).
std::string GetModuleDirectory();

// The working copy of the parameter file: ".\param.ini".
std::string GetParamIniPath();

// The caption file: "Language" of MPToolSetting.ini 1 ENG, 2 CHS, 3 CHT; otherwise
// by the user language (1028 CHT, 2052 CHS, anything else ENG).
std::string GetLanguageFilePath();
