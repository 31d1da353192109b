/*
 * Decides whether a run may start and handles the serial-number settings around it.
 * ControllerAndBarCodeChecksPass checks the controller type first, then the bar-code serials, and
 * shows a message box for whichever fails. SerialSettingsFile chooses the file that the serial
 * settings come from, and both that check and SerialBoxTextAfterRun go through it, so they follow
 * the same UseLocalSN switch.
 */
#include "ui/mainpage/StartChecks.h"

#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "ui/mainpage/TextSlice.h"

namespace mainpage {

namespace {

constexpr const char* kDefaultStartSerial = "00000000000000000001";
constexpr uint32_t kControllerTypeBuffer = 21;  // at most 20 characters
constexpr uint32_t kSerialNumBuffer = 256;      // at most 255 characters
constexpr uint32_t kLastSnBuffer = 251;         // at most 250 characters

}  // namespace

bool ControllerTypeAccepted(const std::string& controllerType) {
  const std::string trimmed = TrimText(controllerType);
  // Only the first six characters after trimming are compared, so any suffix is accepted; a
  // shorter text is refused outright.
  return trimmed.size() >= 6 && plat::ini::EqualsNoCase(TextLeft(trimmed, 6), kControllerModel);
}

std::string ControllerTypeMessage(const std::string& controllerType) {
  return FormatText("[Device Info]\r\nControllerType=%s\r\non param.ini file NOT correctly !!!",
                    TrimText(controllerType).c_str());
}

// snFile is overwritten only when UseLocalSN is 0. Otherwise it keeps the caller's value while the
// tool settings path is returned, so callers must pass in a meaningful snFile.
std::string SerialSettingsFile(std::string& snFile) {
  if (plat::GetPrivateProfileInt(kGeneralInfoSection, "UseLocalSN", 0, kToolSettingPath) == 0) {
    snFile = GetSataSettingPath();
    return snFile;
  }
  return kToolSettingPath;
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

std::vector<int> PortsWithoutSerial(const std::string& settingsFile, const SlotPortTable::Values& slotPort) {
  std::vector<int> ports;
  for (int port = 1; port <= kBarCodePorts; ++port) {
    // The table is indexed by port number directly, with entry 0 unused. A port without a drive
    // needs no serial.
    if (slotPort[static_cast<size_t>(port)] == 0) continue;
    const std::string serial =
        plat::GetProfileString(kGeneralInfoSection, FormatText("Port_No%d", port), "", settingsFile, 260);
    if (serial.empty()) ports.push_back(port);
  }
  return ports;
}

std::string MissingSerialMessage(const std::vector<int>& ports) {
  std::string message = "Serial Numbers Empty \r\n Port:";
  // Each number is followed by a blank, so ports 3 and 7 end the message with "Port:3 7 ".
  for (int port : ports) message += std::to_string(port) + " ";
  return message;
}

bool ControllerAndBarCodeChecksPass(int station, std::string& snFile) {
  const std::string controller = plat::GetProfileString("Device Info", "ControllerType", "", EngineParamIniPath(),
                                                        kControllerTypeBuffer);
  if (!ControllerTypeAccepted(controller)) {
    plat::MessageBox(ControllerTypeMessage(controller));
    return false;
  }
  // This can change the caller's snFile even when the bar-code check below then refuses the run. A
  // refused controller type returns before it and leaves snFile alone.
  const std::string settings = SerialSettingsFile(snFile);
  if (StationTakesBarCode(station) && ReadUseBarCode(settings) == 1) {
    // The snapshot is one complete copy of the table, so a mapping published meanwhile cannot mix
    // old and new ports in this check.
    const std::vector<int> missing = PortsWithoutSerial(settings, g_SlotPort.Snapshot());
    if (!missing.empty()) {
      plat::MessageBox(MissingSerialMessage(missing));
      return false;
    }
  }
  return true;
}

int ReadTestLoop() { return ParamInt("RD Debug", "TestLoop", 1); }

// Any value other than 1 counts as off.
bool ReadTestInFinity() { return ParamInt("RD Debug", "TestInFinity", 0) == 1; }

void CopyStartSerialToLastSN(const std::string& settingsFile, const std::string& snFile) {
  // A missing SerialNum key falls back to the default serial, so the count then starts at 1.
  const std::string start = TrimText(
      plat::GetProfileString(kGeneralInfoSection, "SerialNum", kDefaultStartSerial, settingsFile, kSerialNumBuffer));
  plat::WritePrivateProfileString("Global_Setting", "Last SN", start.c_str(), snFile.c_str());
}

std::string SerialBoxTextAfterRun(std::string& snFile) {
  // This call has to come before the read of "Last SN", because it may point snFile at another
  // file.
  const std::string settings = SerialSettingsFile(snFile);
  // With bar codes in use, the box gets a fixed text and "Last SN" is not read.
  if (ReadUseBarCode(settings) == 1) return kBarCodeBoxText;
  return TrimText(plat::GetProfileString("Global_Setting", "Last SN", "", snFile, kLastSnBuffer));
}

}  // namespace mainpage
