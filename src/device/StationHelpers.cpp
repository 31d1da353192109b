/*
 * Turns the tool settings into a station number, its names and the paths of the working files.
 * ReadStationSetting reads the setting once and lets StationNumberOf match it against
 * kStationNames; the resulting number then indexes the folder and text tables. The path functions
 * read their settings anew on each call, so a changed setting counts from the next call on.
 */
#include "device/StationHelpers.h"

#include <cstring>
#include <string_view>

#include "device/Globals.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"

namespace {

// The station number is taken from at most 9 characters of the text, the text
// handed on is at most 10.
constexpr size_t kStationNumberChars = 9;
// Ten characters and the terminating zero.
constexpr uint32_t kStationTextBufferSize = 11;

// The result is a view into the caller's text, which must outlive it.
std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

struct StationName {
  const char* text;
  int number;
};

// Compared in this order; the first equal text decides.
constexpr StationName kStationNames[] = {
    {"RDTResult", kStationRDTResult},
    {"CSB", kStationRDTResult},
    {"0MB", kStationRDTResult},
    {"MP", kStationMP},
    {"ReMP", kStationReMP},
    {"EraseAll", kStationEraseAll},
    {"ReRDT", kStationReRDT},
    {"RDT", kStationRDT},
    {"QC", kStationQC},
    {"FQC", kStationQC},
    {"EraseMP", kStationEraseMP},
    {"UpdateFW", kStationUpdateFW},
};

// Indexed by station number, so the order must follow TestStationNumber, as in kStationTexts
// below.
constexpr const char* kStationFolders[] = {
    "01_EraseAll", "02_RDT", "03_RDTResult", "04_MP", "05_ReMP", "06_EraseMP", "07_QC", "08_UpdateFW", "09_ReRDT",
};

constexpr const char* kStationTexts[] = {
    "EraseAll", "RDT", "RDTResult", "MP", "ReMP", "EraseMP", "QC", "UpdateFW", "ReRDT",
};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int GetTestStation() { return ReadStationSetting().number; }

StationSetting ReadStationSetting() {
  char buffer[kStationTextBufferSize] = {};
  plat::GetPrivateProfileString(kGeneralInfoSection, "TestStation", "", buffer, sizeof buffer, kToolSettingPath);
  StationSetting setting;
  setting.text.assign(buffer, strnlen(buffer, sizeof buffer));
  // The cut to 9 characters comes before the trim: "RDTResultX" is handed on whole as text but
  // matches as "RDTResult" and gives station 2.
  const int number = StationNumberOf(TrimBlanks(std::string_view(setting.text).substr(0, kStationNumberChars)));
  setting.number = number < 0 ? kStationRDT : number;
  return setting;
}

int StationNumberOf(std::string_view text) {
  for (const StationName& name : kStationNames) {
    if (text == name.text) return name.number;
  }
  return -1;
}

std::string GetStationFolderName(int station) {
  // An unknown number still gets a usable folder here, while GetStationName answers it with empty
  // text.
  if (station < kStationEraseAll || station > kStationReRDT) return kStationFolders[kStationReMP];
  return kStationFolders[station];
}

std::string GetStationName(int station) {
  if (station < kStationEraseAll || station > kStationReRDT) return {};
  return kStationTexts[station];
}

std::string GetSataSettingPath() {
  // One copy is tested and used, so a change by the UI thread in between cannot mix two texts.
  // "D:\Tool\" gives "D:\SATA_Setting.ini"; a text without a drive letter, such as a network path,
  // takes the platform's letter.
  const std::string toolFolder = g_strToolFolder.Get();
  const bool driveText = toolFolder.size() >= 2 && IsAsciiLetter(toolFolder[0]) && toolFolder[1] == ':';
  const char drive = driveText ? toolFolder[0] : plat::ToolDriveLetter();
  return std::string(1, drive) + ":\\SATA_Setting.ini";
}

std::string SerialNumberFilePath() {
  return plat::GetPrivateProfileInt(kGeneralInfoSection, "UseLocalSN", 0, kToolSettingPath) != 0 ? kToolSettingPath
                                                                                                 : GetSataSettingPath();
}

std::string GetModuleDirectory() {
  // The loop below stops at one character, so a root folder "/" is not trimmed to empty text.
  std::string folder = plat::ProgramFolder();
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

std::string GetParamIniPath() { return ".\\param.ini"; }

std::string GetLanguageFilePath() {
  // A missing "Language" reads as 0 and, like any number outside 1..3, falls through to the user
  // language.
  switch (plat::GetPrivateProfileInt(kGeneralInfoSection, "Language", 0, kToolSettingPath)) {
    case 1: return kEnglishCaptionPath;
    case 2: return kSimplifiedChineseCaptionPath;
    case 3: return kTraditionalChineseCaptionPath;
    default: break;
  }
  switch (plat::UserLanguageId()) {
    case 1028: return kTraditionalChineseCaptionPath;
    case 2052: return kSimplifiedChineseCaptionPath;
    default: return kEnglishCaptionPath;
  }
}
