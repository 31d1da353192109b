#include "ui/settings/RecipeReader.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "ui/settings/CapacityText.h"
#include "ui/settings/FlashList.h"
#include "ui/settings/PageChoices.h"
#include "ui/settings/RecipeWriter.h"
#include "ui/settings/StationRules.h"

namespace settings {
namespace {

// Reads of one settings file with the page's buffer sizes.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}
  std::string Text(const std::string& section, const char* key, const char* defaultValue = "",
                   uint32_t bufferSize = 256) const {
    return TrimText(plat::GetProfileString(section, key, defaultValue, file_, bufferSize));
  }
  int Int(const std::string& section, const char* key, int defaultValue = 0) const {
    return plat::GetPrivateProfileInt(section.c_str(), key, defaultValue, file_.c_str());
  }
  bool Flag(const std::string& section, const char* key) const { return Int(section, key) != 0; }

 private:
  std::string file_;
};

// A value other than empty and "0", read as a number into a list of entries 0..top.
bool ListValue(const std::string& text, int top, int base, int& entry) {
  if (text.empty() || text == "0") return false;
  entry = std::clamp(static_cast<int>(std::strtol(text.c_str(), nullptr, base)), 0, top);
  return true;
}

// The image a missing recipe key falls back to: the first .bin of the folder.
std::string FirstImage(const char* folder) {
  const std::vector<std::string> images = plat::ListFolder(folder, "*.bin");
  return images.empty() ? std::string() : std::string(folder) + images.front();
}

// A fresh page for the recipe, keeping what is the page's own.
void ResetRecipeValues(SettingsPageState& state) {
  SettingsPageState next;
  next.paramPath = std::move(state.paramPath);
  next.editMode = state.editMode;
  next.saved = state.saved;
  next.commandsEnabled = state.commandsEnabled;
  next.openConfigFile = state.openConfigFile;
  next.messages = std::move(state.messages);
  next.moduleFolder = std::move(state.moduleFolder);
  next.flashRows = std::move(state.flashRows);
  next.pramCodeSize = state.pramCodeSize;
  next.normalCodeSize = state.normalCodeSize;
  next.sataSpeedEditable = state.sataSpeedEditable;
  state = std::move(next);
}

void ReadController(const Reader& param, SettingsPageState& state) {
  const std::string controller = param.Text("Device Info", "ControllerType", "", 40);
  if (controller.size() < 6 || strncasecmp(controller.c_str(), "QX7310", 6) != 0) return;
  ControllerChosen(state);
  const std::string version = param.Text("Device Info", "ISP_CodeVersion", "", 255);
  for (int list = 0; list < kFwVersionLists && static_cast<size_t>(list) < version.size(); ++list)
    MpFwVersionChosen(state, list, FwVersionIndex(version[static_cast<size_t>(list)]));
}

void ReadFlash(const Reader& param, SettingsPageState& state) {
  const std::string id = param.Text("Flash Info", "Flh_ID", "", 260);
  const int number = param.Int("Flash Info", "Flh_Number");
  const uint32_t count = number > 0 ? static_cast<uint32_t>(number) : 0;
  int row = FindFlashIndex(state, {id, false, count, false});
  if (row == 0 && count != 0) row = FindFlashIndex(state, {id, false, 0, false});
  state.flashRow = row;
  ShowFlashInfo(state);
  const int capacity = param.Int("Flash Info", "Flh_Capacity");
  const int deviceSize = param.Int("Flash Info", "Current_DeviceSize");
  const int shown = deviceSize != 0 ? deviceSize : capacity;
  state.totalCapacity = FormatCapacity(shown > 0 ? static_cast<uint32_t>(shown) : 0);
}

void ReadSerialRule(SettingsPageState& state) {
  const Reader file(SerialNumberFilePath());
  const std::string section = kGeneralInfoSection;
  SerialRule& rule = state.serial;
  rule.start = file.Text(section, "SerialNum", "00000000000000000001");
  rule.end = file.Text(section, "SerialNumEnd", "99999999999999999999");
  rule.mask = file.Text(section, "SerialNumMask", "####################");
  rule.length = std::atoi(file.Text(section, "SerialNumLength", "20").c_str());
  rule.addDate = file.Text(section, "SerialNumAddDate", "0") != "0";
  rule.dateType = std::atoi(file.Text(section, "SerialNumDateType", "0").c_str());
  rule.datePos = std::atoi(file.Text(section, "SerialNumDatePos", "1").c_str());
}

void ReadRdt(const Reader& param, SettingsPageState& state) {
  const std::string rdt = "RDT";
  state.testingCycle = param.Flag(rdt, "Enable_Set_Cycle");
  if (std::string loops = param.Text(rdt, "Cycle"); !loops.empty()) state.loop = loops;
  state.slcTestingCycle = param.Flag(rdt, "Enable_Set_Cycle_SLC");
  if (std::string loops = param.Text(rdt, "Cycle_SLC"); !loops.empty()) state.slcLoop = loops;
  if (std::string ecc = param.Text(rdt, "ECC_threshold", "", 10); !ecc.empty())
    state.eccThreshold = std::clamp(static_cast<int>(std::strtol(ecc.c_str(), nullptr, 16)), 0, kEccThresholdTop);
  if (std::string ecc = param.Text(rdt, "SLC_ECC_threshold", "", 10); !ecc.empty())
    state.slcEccThreshold = std::clamp(static_cast<int>(std::strtol(ecc.c_str(), nullptr, 16)), 0, kEccThresholdTop);
}

}  // namespace

void LoadParameterFile(SettingsPageState& state) {
  const std::string file = GetParamIniPath();
  if (!plat::FileExists(file)) plat::MessageBox("Cannot find Param File!!");
  ResetRecipeValues(state);
  const Reader param(file);
  state.station = GetTestStation();
  const std::string stationSection = StationSection(state);
  const std::string options = "Options";

  ReadController(param, state);
  state.mpBinPath = param.Text("Device Info", "ISP_MPBINCode", "", 260);
  if (state.mpBinPath.empty()) state.mpBinPath = FirstImage(".\\FW\\MP\\");
  state.burnInBinPath = param.Text("Device Info", "ISP_RDTBINCode", "", 260);
  if (state.burnInBinPath.empty()) state.burnInBinPath = FirstImage(".\\FW\\RDT\\");
  const int speed = param.Int("Device Info", "SATASpeed");
  state.sataSpeed = speed >= 1 && speed <= kSataSpeedCount ? speed - 1 : -1;
  state.deviceType = DeviceTypeOfFormFactor(param.Text("Device Info", "SSD Size", "", 40));
  if (const int ddr = param.Int(options, "DDRSize"); ddr != 0) state.ddrSize = std::to_string(ddr);
  state.workingOrder = param.Text("General Info", "WorkingNo", "", 250);
  state.modelName = param.Text("General Info", "ModelName", "", 250);
  if (state.modelName.empty()) state.modelName = "SATA SSD";
  state.scanBarCode = param.Flag(options, "ScanBardCode");
  state.scanWwn = param.Flag(options, "ScanWWN");
  state.devslp = param.Int(options, "DEVSLP_Enable") == 1;
  ReadFlash(param, state);
  if (std::string size = param.Text(options, "SetSSDSize", "", 20); !size.empty() && size != "0") {
    state.ssdSize = size;
    state.setSsdSize = true;
  }
  if (state.station != kStationQC) state.checkSelfBurnInTable = param.Flag(stationSection, "Check_RDT_Table");
  state.burnInPreTest = param.Flag(stationSection, "Do_BurnIn_PreTest");
  state.putThermalSensor = param.Flag(options, "Put_Thermal_Sensor");
  const std::string clock = param.Text("Flash Info", "Flash Clock", "", 10);
  state.useFlashClk200 = !clock.empty() && clock != "Default";
  state.onlyDoIsp = param.Flag(options, "OnlyDoISP");
  state.useSameSerialNum = param.Int(options, "AutoIncreseSerialNum") == 0;
  state.forceToErase = param.Flag(ForceToEraseSection(state.station), "ForceToErase");
  state.industrialSpec = param.Flag("Device Info", "Industrial Specification");
  state.checkBurnInMark = param.Int(options, "DoBurnInTest") == 1 && state.station == kStationQC;
  ReadRdt(param, state);
  ReadSerialRule(state);
  state.disableSmartC4 = param.Flag(options, "DisableSmartC4");
  state.disableSmartC7 = param.Flag(options, "DisableSmartC7");
  state.resetSmartAfterMp = param.Flag(options, "AfterMpDoResetSMART");
  state.maxBadPercent = std::clamp(param.Int(options, "Scan_MaxBadPercent"), 0, kMaxBadPercentTop);
  state.skipSdr = param.Flag("RDT", "only_do_Flash");
  int ratio = 0;
  if (ListValue(param.Text("RDT", "RDT_Plane_MaxBadBlkRatio_QX", "", 10), kRdtMaxBadPercentTop - 1, 10, ratio))
    state.rdtMaxBadPercent = ratio + 1;
  else state.rdtMaxBadPercent = param.Int("RDT", "RDT_En_AutoCap_MaxBadPercent") == 1 ? 1 : 0;
  ListValue(param.Text("RDT", "RDT_MaxEraseBadBlkRatio", "", 10), kRdtFailPercentTop, 10, state.rdtEraseFailPercent);
  ListValue(param.Text("RDT", "RDT_MaxProgBadBlkRatio", "", 10), kRdtFailPercentTop, 10, state.rdtProgramFailPercent);
  ListValue(param.Text("RDT", "RDT_MaxReadBadBlkRatio", "", 10), kRdtFailPercentTop, 10, state.rdtReadFailPercent);
  const std::string temperature = param.Text(options, "FixedTemperature", "", 250);
  if (!temperature.empty() && strcasecmp(temperature.c_str(), "ff") != 0) {
    const long entry = std::strtol(temperature.c_str(), nullptr, 16);
    if (entry >= 0 && entry <= kFixedTemperatureTop) state.fixedTemperature = static_cast<int>(entry);
  }
  state.disableSmartC2 = param.Flag(options, "DisableSmartC2");
  state.fwName = param.Text(options, "Set Firmware Name", "", 10);
  if (const int toggle = param.Int(options, "EnableToggle2"); toggle >= 0 && toggle < kFlashInterfaceCount)
    state.flashInterface = toggle;
  if (const int board = param.Int("Device Info", "MP_BoardType"); board >= 0 && board < 16) state.boardType = board;
  state.checkKeepRdtResult = param.Flag(CheckBbtSection(state.station), "CheckBBT");
  state.maxCapacity = CapacityTableIndex(std::to_string(param.Int(options, "MaxCapacity")));
  if (state.maxCapacity < 0) state.maxCapacity = kNoCapacityLimitIndex;
  state.minCapacity = CapacityTableIndex(std::to_string(param.Int(options, "MinCapacity")));
  if (state.minCapacity < 0) state.minCapacity = kNoCapacityLimitIndex;
  state.enableSsc = param.Flag("Other", "SATA_SSC_Enable");
  state.ceMap = static_cast<uint16_t>(std::strtoul(param.Text(options, "CHCEMap", "", 10).c_str(), nullptr, 16));
  state.ceMapEnable = state.ceMap != 0;

  ApplyStationValues(state);
}

void ActivateSettingsPage(SettingsPageState& state) {
  const std::string chosen =
      TrimText(plat::GetProfileString(kGeneralInfoSection, "IniFilePath", "", kToolSettingPath, 260));
  state.paramPath = chosen.empty() ? DefaultParamPath() : chosen;
  LoadParameterFile(state);
}

}  // namespace settings
