/*
 * Decides whether a run may start and then sets up its serial counter, temporary folder, loop
 * settings and flash ID mask. CheckRunStart goes through the refusals in order and stops at the
 * first, leaving its message in `refusal`; PrepareRunStart calls it before taking any step that
 * writes. Two paths link the serial functions: the one SerialSettingsFile returns is where serials
 * and masks are read, while `snFile` is where Last SN is kept.
 */
#include "run/RunPreparation.h"

#include <algorithm>

#include "device/FolderHelpers.h"
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/FlashIdMask.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "run/BarCodeSerialCheck.h"
#include "run/FolderCleanup.h"
#include "run/RecipeFiles.h"
#include "run/RecipeNeeds.h"
#include "run/RunFileNames.h"
#include "run/SerialRuleCheck.h"
#include "run/SetSizeCheck.h"

namespace runstart {

namespace {

constexpr const char* kDefaultStartSerial = "00000000000000000001";
constexpr uint32_t kControllerTypeBuffer = 21;  // at most 20 characters
constexpr uint32_t kSerialNumBuffer = 256;      // at most 255 characters
constexpr uint32_t kLastSnBuffer = 251;         // at most 250 characters
constexpr uint32_t kFlashIdMaskBuffer = 256;    // at most 255 characters
constexpr uint32_t kBarCodeSerialBuffer = 260;  // as the serial draw reads Port_No

}  // namespace

bool ControllerTypeAccepted(const std::string& controllerType) {
  const std::string trimmed = TrimText(controllerType);
  // The 6 is the length of kControllerModel and must change with it; the size test turns away
  // shorter text before the compare.
  return trimmed.size() >= 6 && plat::ini::EqualsNoCase(trimmed.substr(0, 6), kControllerModel);
}

std::string ControllerTypeMessage(const std::string& controllerType) {
  return FormatText("[Device Info]\r\nControllerType=%s\r\non param.ini file NOT correctly !!!",
                    TrimText(controllerType).c_str());
}

std::string SerialSettingsFile(std::string& snFile) {
  const std::string rule = SerialNumberFilePath();
  // When the tool settings file is chosen, `snFile` keeps what the caller had in it; if that is
  // empty, CopyStartSerialToLastSN writes nothing.
  if (rule != kToolSettingPath) snFile = rule;
  return rule;
}

int ReadUseBarCode(const std::string& settingsFile) {
  return plat::GetPrivateProfileInt("Options", "UseBarCode", 0, settingsFile.c_str());
}

bool StationTakesBarCode(int station) {
  switch (station) {
    case kStationMP:
    case kStationReMP:
    case kStationEraseMP:
    case kStationRDT:
    case kStationReRDT: return true;
    default: return false;
  }
}

std::vector<int> PortsWithoutSerial(const std::string& settingsFile, const std::vector<int>& mappedPorts) {
  std::vector<int> ports;
  // Walking the port numbers instead of `mappedPorts` gives port order and lists a port once: {5,
  // 2, 5, 30} with no serials stored gives 2, 5.
  for (int port = 1; port <= kBarCodePorts; ++port) {
    bool mapped = false;
    for (int p : mappedPorts) mapped = mapped || p == port;
    if (!mapped) continue;
    const std::string serial =
        plat::GetProfileString(kGeneralInfoSection, FormatText("Port_No%d", port), "", settingsFile, 260);
    if (serial.empty()) ports.push_back(port);
  }
  return ports;
}

std::string MissingSerialMessage(const std::vector<int>& ports) {
  std::string message = "Serial Numbers Empty \r\n Port:";
  for (int port : ports) message += std::to_string(port) + " ";
  return message;
}

int ReadTestLoop() { return recipe::Number("RD Debug", "TestLoop"); }

bool ReadTestInFinity() { return recipe::Number("RD Debug", "TestInFinity") == 1; }

std::string StartSerialUnderMask(const std::string& settingsFile) {
  const std::string start = TrimText(
      plat::GetProfileString(kGeneralInfoSection, "SerialNum", kDefaultStartSerial, settingsFile, kSerialNumBuffer));
  const std::string mask =
      TrimText(plat::GetProfileString(kGeneralInfoSection, "SerialNumMask", "", settingsFile, kSerialNumBuffer));
  // A mask without '#' is prefix as a whole, since find gives npos; an empty mask, or one
  // beginning with '#', leaves the serial as it is.
  const std::string prefix = mask.substr(0, mask.find('#'));
  if (prefix.empty()) return start;
  // Keeps the serial's length and its last characters: prefix "AB" over "0012" leaves rest 2 and
  // gives "AB12". A serial no longer than the prefix is replaced by the prefix alone.
  const size_t rest = start.size() > prefix.size() ? start.size() - prefix.size() : 0;
  return prefix + start.substr(start.size() - rest);
}

std::string CopyStartSerialToLastSN(const std::string& settingsFile, const std::string& snFile) {
  const std::string start = StartSerialUnderMask(settingsFile);
  if (snFile.empty() || plat::WritePrivateProfileString("Global_Setting", "Last SN", start.c_str(), snFile.c_str()))
    return {};
  // The file as it lies on this PC (the tool folder's drive_c/...), not its system text.
  return FormatText("Write SN file-%s Failed, ErrorCode : %s", plat::ToHostPath(snFile).c_str(),
                    plat::WriteErrorText(plat::LastWriteError()).c_str());
}

std::string SerialBoxTextAfterRun(std::string& snFile) {
  // Must come before the Last SN read, because it may set `snFile`, the file that read uses.
  const std::string settings = SerialSettingsFile(snFile);
  if (ReadUseBarCode(settings) == 1) return kBarCodeBoxText;
  return TrimText(plat::GetProfileString("Global_Setting", "Last SN", "", snFile, kLastSnBuffer));
}

std::string ReadFlashIdMask() { return TrimText(recipe::Text("Options", "FlhIDMask", kFlashIdMaskBuffer)); }

void PrepareTemporaryFolder() {
  const std::string folder = BlockInfoFolder();
  // A result of 0 is taken as an incomplete delete. The folder is asked for again in either case,
  // since the slots' block-info files belong there.
  if (DeleteFolderTree(folder) == 0) BlankBinFiles(folder);
  MakeDirectoryPath(folder);
}

// On a refusal `start.station` and `snFile` may already be set, so a caller should not take them
// as proof of a passed check. The pass count and the endless flag are left to PrepareRunStart.
bool CheckRunStart(const std::vector<int>& mappedPorts, std::string& snFile, RunStart& start, std::string& refusal) {
  // Presence needs its own test, because RecipeFilesRefusal finds no fault in a missing file.
  if (!plat::FileExists(EngineParamIniPath())) {
    refusal = kParamMissingMessage;
    return false;
  }
  // A recipe file that is no settings file at all would let drives pass on defaults.
  refusal = RecipeFilesRefusal();
  if (!refusal.empty()) return false;
  // The key, set size, bar-code and serial-rule checks below all depend on this station.
  start.station = GetTestStation();
  // A file cut short is no whole recipe either.
  refusal = RecipeKeyRefusal(start.station, EngineParamIniPath());
  if (!refusal.empty()) return false;
  // A set size the flash cannot hold would give every drive a size it does not have.
  refusal = SetSizeRefusal(start.station);
  if (!refusal.empty()) return false;
  const std::string controller =
      plat::GetProfileString("Device Info", "ControllerType", "", EngineParamIniPath(), kControllerTypeBuffer);
  if (!ControllerTypeAccepted(controller)) {
    refusal = ControllerTypeMessage(controller);
    return false;
  }
  const std::string settings = SerialSettingsFile(snFile);
  if (StationTakesBarCode(start.station) && ReadUseBarCode(settings) == 1) {
    const std::vector<int> missing = PortsWithoutSerial(settings, mappedPorts);
    if (!missing.empty()) {
      refusal = MissingSerialMessage(missing);
      return false;
    }
    // A serial too long for the drive, or one two drives would take.
    std::vector<PortSerial> serials;
    // Going by port number enters each port once even if `mappedPorts` repeats it, so a port's
    // serial cannot clash with itself.
    for (int port = 1; port <= kBarCodePorts; ++port) {
      if (std::find(mappedPorts.begin(), mappedPorts.end(), port) == mappedPorts.end()) continue;
      serials.push_back({port, TrimText(plat::GetProfileString(kGeneralInfoSection, FormatText("Port_No%d", port), "",
                                                               settings, kBarCodeSerialBuffer))});
    }
    refusal = BarCodeSerialRefusal(serials);
    if (!refusal.empty()) return false;
  }
  // The names and files the run writes in the folder, and the rule's first number.
  refusal = WorkOrderNameRefusal();
  // Each further check runs only while `refusal` is empty, so the earliest message is the one
  // returned.
  if (refusal.empty())
    refusal = FolderFilesRefusal(
        {EngineParamIniPath(), kToolSettingPath, settings, settings + ".lock", ".\\PC_MAC_Address.txt"});
  if (refusal.empty()) refusal = SerialRuleRefusal(start.station, settings);
  return refusal.empty();
}

bool PrepareRunStart(const std::vector<int>& mappedPorts, std::string& snFile, RunStart& start, std::string& refusal) {
  if (!CheckRunStart(mappedPorts, snFile, start, refusal)) return false;
  // Resolved again, as CheckRunStart does not hand its settings path back.
  const std::string settings = SerialSettingsFile(snFile);
  start.passCount = ReadTestLoop();
  // A run must not draw from a counter it could not set.
  refusal = CopyStartSerialToLastSN(settings, snFile);
  // Leaving here keeps the temporary folder's files and the earlier flash ID mask untouched.
  if (!refusal.empty()) return false;
  PrepareTemporaryFolder();
  start.endless = ReadTestInFinity();
  // Endless overrides the loop count: TestLoop=5 with TestInFinity=1 gives passCount 1.
  if (start.endless) start.passCount = 1;
  SetFlashIdMaskText(ReadFlashIdMask());
  return true;
}

}  // namespace runstart
