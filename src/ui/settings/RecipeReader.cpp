/*
 * Fills the settings page's state from the working parameter file and the serial-number file.
 * LoadParameterFile first resets the state to a fresh page, then finds the station, because the
 * section a key is read from can depend on it, and then converts each key to the page's form: list
 * indexes, flags or text. The station's own values are applied last, and a copy of the result is
 * kept in asLoaded as the baseline for a later save. ActivateSettingsPage sets the shown path
 * before running the same load.
 */
#include "ui/settings/RecipeReader.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipePageKeys.h"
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

namespace keys = recipe::page;
using recipe::Key;

// Only a text row lends its default to a text read. A number row's default reaches the page
// through Int and the flag reads, where atoi converts it.
const char* TextDefault(const Key& row) { return row.kind == recipe::Kind::Text ? row.defaultValue : ""; }

// Reads of the recipe's catalogue rows with the page's buffer sizes. A missing key
// reads as its row's default; a number row read as text reads empty, which each
// caller takes as "not set".
class Reader {
 public:
  Reader(std::string file, int station) : file_(std::move(file)), station_(station) {}
  std::string Text(const Key& row, uint32_t bufferSize = 256) const { return TextIn(Section(row), row, bufferSize); }
  // The row's key in the station's own section, whatever section the page writes it to.
  std::string TextIn(const std::string& section, const Key& row, uint32_t bufferSize = 256) const {
    return TrimText(plat::GetProfileString(section, row.key, TextDefault(row), file_, bufferSize));
  }
  int Int(const Key& row) const {
    return plat::GetPrivateProfileInt(Section(row).c_str(), row.key, std::atoi(row.defaultValue), file_.c_str());
  }
  bool Flag(const Key& row) const { return Int(row) != 0; }
  // For keys the page looks up in the station's own section instead of the one the row names.
  bool FlagIn(const std::string& section, const Key& row) const {
    return plat::GetPrivateProfileInt(section.c_str(), row.key, std::atoi(row.defaultValue), file_.c_str()) != 0;
  }

 private:
  std::string Section(const Key& row) const { return recipe::SectionOf(row, station_); }
  std::string file_;
  int station_;
};

// A value other than empty and "0", read as a number into a list of entries 0..top.
bool ListValue(const std::string& text, int top, int base, int& entry) {
  // On false, entry is untouched, so the caller's earlier value stands. Other text is clamped, not
  // refused: with top 10, "25" gives 10 and "-3" gives 0. Text that is no number reads as 0 and
  // still returns true.
  if (text.empty() || text == "0") return false;
  entry = std::clamp(static_cast<int>(std::strtol(text.c_str(), nullptr, base)), 0, top);
  return true;
}

// The image a missing recipe key falls back to: the first .bin of the folder.
std::string FirstImage(const char* folder) {
  // The folder must end with its separator, since the file name is appended directly. With no
  // image the path stays empty.
  const std::vector<std::string> images = plat::ListFolder(folder, "*.bin");
  return images.empty() ? std::string() : std::string(folder) + images.front();
}

// A fresh page for the recipe, keeping what is the page's own.
void ResetRecipeValues(SettingsPageState& state) {
  // A field not carried over here falls back to its initial value, so a new field that belongs to
  // the page and not to the recipe has to be added to this list. The old asLoaded baseline is
  // dropped as well.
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
  const std::string controller = param.Text(keys::kControllerType, 40);
  // Only the first six characters are compared, ignoring case. For another controller the function
  // leaves before the firmware versions, so both keep the fresh page's values.
  if (controller.size() < 6 || strncasecmp(controller.c_str(), "QX7310", 6) != 0) return;
  ControllerChosen(state);
  const std::string version = param.Text(keys::kIspCodeVersion, 255);
  // Character n of the version text selects the entry of list n; a text shorter than the number of
  // lists leaves the remaining lists alone.
  for (int list = 0; list < kFwVersionLists && static_cast<size_t>(list) < version.size(); ++list)
    MpFwVersionChosen(state, list, FwVersionIndex(version[static_cast<size_t>(list)]));
}

void ReadFlash(const Reader& param, SettingsPageState& state) {
  const std::string id = param.Text(keys::kFlhId, 260);
  const int number = param.Int(keys::kFlhNumber);
  const uint32_t count = number > 0 ? static_cast<uint32_t>(number) : 0;
  int row = FindFlashIndex(state, {id, false, count, false});
  // Row 0 is taken as no match. The second search is needed only when a count was given, since
  // with 0 the first one already ran without it.
  if (row == 0 && count != 0) row = FindFlashIndex(state, {id, false, 0, false});
  state.flashRow = row;
  ShowFlashInfo(state);
  const int capacity = param.Int(keys::kFlhCapacity);
  const int deviceSize = param.Int(keys::kCurrentDeviceSize);
  // The current device size wins over the flash capacity unless it is 0. Set after ShowFlashInfo,
  // so the recipe's figure is the one that remains; a negative number shows as 0.
  const int shown = deviceSize != 0 ? deviceSize : capacity;
  state.totalCapacity = FormatCapacity(shown > 0 ? static_cast<uint32_t>(shown) : 0);
}

void ReadSerialRule(SettingsPageState& state) {
  const std::string file = SerialNumberFilePath();
  const auto text = [&file](const char* key, const char* defaultValue) {
    return TrimText(plat::GetProfileString(kGeneralInfoSection, key, defaultValue, file));
  };
  SerialRule& rule = state.serial;
  rule.start = text("SerialNum", "00000000000000000001");
  rule.end = text("SerialNumEnd", "99999999999999999999");
  rule.mask = text("SerialNumMask", "####################");
  rule.length = std::atoi(text("SerialNumLength", "20").c_str());
  // Any text but "0" turns the date on.
  rule.addDate = text("SerialNumAddDate", "0") != "0";
  rule.dateType = std::atoi(text("SerialNumDateType", "0").c_str());
  rule.datePos = std::atoi(text("SerialNumDatePos", "1").c_str());
}

void ReadRdt(const Reader& param, SettingsPageState& state) {
  // The counts the burn-in takes (its defaults for a recipe without them), not
  // the flash row's: those come with a flash chosen on the page.
  state.testingCycle = param.Flag(keys::kEnableSetCycle);
  state.loop = std::to_string(param.Int(keys::kCycle));
  state.slcTestingCycle = param.Flag(keys::kEnableSetCycleSlc);
  state.slcLoop = std::to_string(param.Int(keys::kCycleSlc));
  // Thresholds are stored in hexadecimal: "1E" is 30 before the clamp. An empty text keeps the
  // fresh page's value.
  if (std::string ecc = param.Text(keys::kEccThreshold, 10); !ecc.empty())
    state.eccThreshold = std::clamp(static_cast<int>(std::strtol(ecc.c_str(), nullptr, 16)), 0, kEccThresholdTop);
  if (std::string ecc = param.Text(keys::kSlcEccThreshold, 10); !ecc.empty())
    state.slcEccThreshold = std::clamp(static_cast<int>(std::strtol(ecc.c_str(), nullptr, 16)), 0, kEccThresholdTop);
}

}  // namespace

void LoadParameterFile(SettingsPageState& state) {
  const std::string file = GetParamIniPath();
  // Loading goes on after the message, with the defaults.
  if (!plat::FileExists(file)) plat::MessageBox("Cannot find Param File!!");
  ResetRecipeValues(state);
  state.station = GetTestStation();
  const Reader param(file, state.station);
  // Taken after state.station is set, as it is worked out from the state.
  const std::string stationSection = StationSection(state);

  ReadController(param, state);
  state.mpBinPath = param.Text(keys::kIspMpBinCode, 260);
  if (state.mpBinPath.empty()) state.mpBinPath = FirstImage(".\\FW\\MP\\");
  state.burnInBinPath = param.Text(keys::kIspRdtBinCode, 260);
  if (state.burnInBinPath.empty()) state.burnInBinPath = FirstImage(".\\FW\\RDT\\");
  const int speed = param.Int(keys::kSataSpeed);
  // The file counts speeds from 1 and the page from 0, so 1 becomes entry 0; a number out of range
  // gives -1, no selection.
  state.sataSpeed = speed >= 1 && speed <= kSataSpeedCount ? speed - 1 : -1;
  state.deviceType = DeviceTypeOfFormFactor(param.Text(keys::kSsdSize, 40));
  if (const int ddr = param.Int(keys::kDdrSize); ddr != 0) state.ddrSize = std::to_string(ddr);
  state.workingOrder = param.Text(keys::kWorkingNo, 250);
  state.modelName = param.Text(keys::kModelName, 250);
  if (state.modelName.empty()) state.modelName = "SATA SSD";
  state.scanBarCode = param.Flag(keys::kScanBardCode);
  state.scanWwn = param.Flag(keys::kScanWwn);
  state.devslp = param.Int(keys::kDevslpEnable) == 1;
  ReadFlash(param, state);
  if (std::string size = param.Text(keys::kSetSsdSize, 20); !size.empty() && size != "0") {
    state.ssdSize = size;
    state.setSsdSize = true;
  }
  // For QC the key is not read, and the fresh page's value stays.
  if (state.station != kStationQC) state.checkSelfBurnInTable = param.FlagIn(stationSection, keys::kCheckRdtTable);
  state.burnInPreTest = param.FlagIn(stationSection, keys::kBurnInPreTest);
  state.putThermalSensor = param.Flag(keys::kPutThermalSensor);
  const std::string clock = param.Text(keys::kFlashClock, 10);
  state.useFlashClk200 = !clock.empty() && clock != "Default";
  state.onlyDoIsp = param.Flag(keys::kOnlyDoIsp);
  // The key has the opposite sense of the box: 0, no increase, means the same serial number is
  // used.
  state.useSameSerialNum = param.Int(keys::kAutoIncreseSerialNum) == 0;
  state.forceToErase = param.Flag(keys::kForceToErase);
  state.industrialSpec = param.Flag(keys::kIndustrialSpecification);
  state.checkBurnInMark = param.Int(keys::kDoBurnInTest) == 1 && state.station == kStationQC;
  ReadRdt(param, state);
  ReadSerialRule(state);
  state.disableSmartC4 = param.Flag(keys::kDisableSmartC4);
  state.disableSmartC7 = param.Flag(keys::kDisableSmartC7);
  state.resetSmartAfterMp = param.Flag(keys::kAfterMpDoResetSmart);
  state.maxBadPercent = std::clamp(param.Int(keys::kScanMaxBadPercent), 0, kMaxBadPercentTop);
  state.skipSdr = param.Flag(keys::kOnlyDoFlash);
  int ratio = 0;
  // A ratio is stored one entry further down the list, so "5" selects entry 6 if the list reaches
  // that far; the top is lowered by one to leave room for the shift. Without a ratio, the
  // automatic-capacity key picks entry 1 or 0.
  if (ListValue(param.Text(keys::kRdtPlaneMaxBadBlkRatioQx, 10), kRdtMaxBadPercentTop - 1, 10, ratio))
    state.rdtMaxBadPercent = ratio + 1;
  else state.rdtMaxBadPercent = param.Int(keys::kRdtEnAutoCapMaxBadPercent) == 1 ? 1 : 0;
  ListValue(param.Text(keys::kRdtMaxEraseBadBlkRatio, 10), kRdtFailPercentTop, 10, state.rdtEraseFailPercent);
  ListValue(param.Text(keys::kRdtMaxProgBadBlkRatio, 10), kRdtFailPercentTop, 10, state.rdtProgramFailPercent);
  ListValue(param.Text(keys::kRdtMaxReadBadBlkRatio, 10), kRdtFailPercentTop, 10, state.rdtReadFailPercent);
  const std::string temperature = param.Text(keys::kFixedTemperature, 250);
  // "ff" in either case means no fixed temperature. Other text is hexadecimal, so "1A" is 26, and
  // a value out of range is ignored, not clamped.
  if (!temperature.empty() && strcasecmp(temperature.c_str(), "ff") != 0) {
    const long entry = std::strtol(temperature.c_str(), nullptr, 16);
    if (entry >= 0 && entry <= kFixedTemperatureTop) state.fixedTemperature = static_cast<int>(entry);
  }
  state.disableSmartC2 = param.Flag(keys::kDisableSmartC2);
  state.fwName = param.Text(keys::kSetFirmwareName, 10);
  if (const int toggle = param.Int(keys::kEnableToggle2); toggle >= 0 && toggle < kFlashInterfaceCount)
    state.flashInterface = toggle;
  if (const int board = param.Int(keys::kMpBoardType); board >= 0 && board < 16) state.boardType = board;
  state.checkKeepRdtResult = param.Int(keys::kCheckBbt) != 0;
  // A capacity that is not in the table selects the no-limit entry; the same goes for the minimum
  // below.
  state.maxCapacity = CapacityTableIndex(std::to_string(param.Int(keys::kMaxCapacity)));
  if (state.maxCapacity < 0) state.maxCapacity = kNoCapacityLimitIndex;
  state.minCapacity = CapacityTableIndex(std::to_string(param.Int(keys::kMinCapacity)));
  if (state.minCapacity < 0) state.minCapacity = kNoCapacityLimitIndex;
  state.enableSsc = param.Flag(keys::kSataSscEnable);
  // Hexadecimal, one bit per CE box: "0003" checks the two lowest. The enable box has no key of
  // its own here; it follows from a map other than 0.
  state.ceMap = static_cast<uint16_t>(std::strtoul(param.Text(keys::kChCeMap, 10).c_str(), nullptr, 16));
  state.ceMapEnable = state.ceMap != 0;

  // Runs after the reads, so the station's values override the recipe's, and before the copy, so
  // the baseline includes them.
  ApplyStationValues(state);
  auto loaded = std::make_shared<SettingsPageState>(state);
  // The copy holds no baseline of its own, so repeated loads do not chain old pages together.
  loaded->asLoaded.reset();
  state.asLoaded = std::move(loaded);
}

// Uses the row's section as it stands, without the station, unlike Reader, which goes through
// SectionOf.
std::string ReadRecipeText(const recipe::Key& row, uint32_t bufferSize) {
  return plat::GetProfileString(row.section, row.key, TextDefault(row), GetParamIniPath(), bufferSize);
}

int ReadRecipeInt(const recipe::Key& row) {
  return plat::GetPrivateProfileInt(row.section, row.key, std::atoi(row.defaultValue), GetParamIniPath().c_str());
}

void ActivateSettingsPage(SettingsPageState& state) {
  const std::string chosen =
      TrimText(plat::GetProfileString(kGeneralInfoSection, "IniFilePath", "", kToolSettingPath, 260));
  // This path is only shown and used as the save target; the load below reads the working file,
  // and its reset carries the path over.
  state.paramPath = chosen.empty() ? DefaultParamPath() : chosen;
  LoadParameterFile(state);
}

}  // namespace settings
