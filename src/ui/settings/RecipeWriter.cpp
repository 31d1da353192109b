#include "ui/settings/RecipeWriter.h"

#include <algorithm>
#include <cstdlib>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Profile.h"
#include "ui/settings/CapacityText.h"
#include "ui/settings/StationRules.h"

namespace settings {
namespace {

using plat::ini::IniDocument;

constexpr size_t kModelNameLimit = 40;
constexpr size_t kFwNameLimit = 8;
constexpr int kDefaultDdrSize = 32;

const char* Flag(bool on) { return on ? "1" : "0"; }
std::string Dec(long long value) { return std::to_string(value); }

// The writing rules of the save, on the document being built.
class RecipeEdit {
 public:
  explicit RecipeEdit(IniDocument& doc) : doc_(doc) {}

  void Always(const std::string& section, const char* key, const std::string& value) { doc_.Set(section, key, value); }
  bool Absent(const std::string& section, const char* key) const {
    const auto value = doc_.Get(section, key);
    return !value || value->empty();
  }
  bool Equals(const std::string& section, const char* key, const char* text) const {
    const auto value = doc_.Get(section, key);
    return value && *value == text;
  }
  // Written only when absent or empty; a key with a check box then takes "1" when
  // the box is checked. True when the key was written.
  bool Seed(const std::string& section, const char* key, const char* value, bool box = false) {
    if (!Absent(section, key)) return false;
    doc_.Set(section, key, box ? "1" : value);
    return true;
  }
  void ResetSet(const std::string& section, const char* key, bool on) { doc_.Set(section, key, Flag(on)); }

 private:
  IniDocument& doc_;
};

int Clamp(int value, int top) { return std::clamp(value, 0, top); }

// The number in a box as atoi reads it.
long long BoxNumber(const std::string& text) { return std::atoll(text.c_str()); }

void WriteGeneralInfo(const SettingsPageState& state, RecipeEdit& edit) {
  const std::string section = "General Info";
  edit.Always(section, "WorkingNo", TrimText(state.workingOrder));
  edit.Always(section, "ModelName", TrimText(state.modelName).substr(0, kModelNameLimit));
  edit.Seed(section, "MaxCurrent", "500");
}

void WriteFlashInfo(const RecipeFlash& flash, RecipeEdit& edit) {
  const std::string section = "Flash Info";
  edit.Always(section, "Flh_Type", flash.type);
  edit.Always(section, "Flh_MakeCode", flash.maker);
  edit.Always(section, "Flh_Capacity", Dec(flash.capacity));
  edit.Always(section, "Flh_Number", Dec(flash.number));
  edit.Always(section, "Flh_ID", flash.id);
  edit.Always(section, "Flh_MPBinType", flash.mpBinType);
  edit.Always(section, "Flh_RDTBinType", flash.rdtBinType);
  if (edit.Absent(section, "Flh_SingleCE_Capacity") || edit.Equals(section, "Flh_SingleCE_Capacity", "0"))
    edit.Always(section, "Flh_SingleCE_Capacity", Dec(flash.capacity / flash.number));
}

void WriteDeviceInfo(const SettingsPageState& state, RecipeEdit& edit) {
  const std::string section = "Device Info";
  const int speed = state.sataSpeed >= 0 && state.sataSpeed < kSataSpeedCount ? state.sataSpeed + 1 : 0;
  edit.Always(section, "SATASpeed", Dec(speed));
  edit.Always(section, "ControllerType", "QX7310");
  edit.Always(section, "ISP_MPBINCode", state.mpBinPath);
  edit.Always(section, "ISP_RDTBINCode", state.burnInBinPath);
  edit.Always(section, "SSD Size", FormFactorOfDeviceType(state.deviceType));
  edit.Seed(section, "Industrial Specification", "0", state.industrialSpec);
  edit.Always(section, "MP_BoardType", Dec(state.boardType));
}

void WriteOptions(const SettingsPageState& state, RecipeEdit& edit) {
  const int station = state.station;
  const std::string stationSection = GetStationFolderName(station);
  const std::string section = "Options";
  edit.ResetSet(ForceToEraseSection(station), "ForceToErase", state.forceToErase);
  edit.Seed(section, "DEVSLP_Enable", "0", state.devslp);
  edit.Seed(section, "Put_Thermal_Sensor", "0", state.putThermalSensor);
  const long long ddr = BoxNumber(state.ddrSize);
  edit.Always(section, "DDRSize", Dec(ddr == 0 ? kDefaultDdrSize : ddr));
  edit.Seed(section, "OnlyDoISP", "0", state.onlyDoIsp);
  edit.Seed(SkipScanBadSection(station), "SkipScanBad", "0");
  edit.Always(section, "AutoIncreseSerialNum", state.useSameSerialNum ? "0" : "1");
  edit.Always(section, "SetSSDSize", state.setSsdSize ? Dec(BoxNumber(state.ssdSize)) : "0");
  edit.ResetSet(section, "DoBurnInTest", state.checkBurnInMark && station == kStationQC);
  edit.ResetSet(BurnInPreTestSection(station), "Do_BurnIn_PreTest",
                state.burnInPreTest && (IsBurnInStation(station) || IsMpStation(station)));
  edit.ResetSet(CheckRdtTableSection(station), "Check_RDT_Table", state.checkSelfBurnInTable && station != kStationQC);
  edit.ResetSet(section, "Use Partial Size", state.usePartialSize);
  edit.Seed(section, "SkipBuildFAT", "1");
  edit.Always(section, "use_polling", "0");
  if (state.deviceType == kDeviceType25Lite) {
    edit.Always(section, "FlashODT", "0");
    edit.Always(section, "PadODTEnable", "1");
    edit.Always(section, "PadODT", "3");
    edit.Always(section, "End_REB_Duty", "16");
  }
  edit.ResetSet(section, "DisableSmartC4", state.disableSmartC4);
  edit.ResetSet(section, "DisableSmartC7", state.disableSmartC7);
  edit.ResetSet(section, "DisableSmartC2", state.disableSmartC2);
  edit.ResetSet(section, "AfterMpDoResetSMART", state.resetSmartAfterMp && IsMpStation(station));
  edit.Always(section, "Scan_MaxBadPercent", Dec(Clamp(state.maxBadPercent, kMaxBadPercentTop)));
  const bool temperatureListed = state.fixedTemperature >= 0 && state.fixedTemperature <= kFixedTemperatureTop;
  edit.Always(section, "FixedTemperature", temperatureListed ? FormatText("%x", state.fixedTemperature) : "ff");
  edit.Seed(section, "MP_EraseCheckStatus", "0");
  if (edit.Seed(section, "AutoCapacity_Enable", "0")) {
    edit.Always(section, "AutoCapacity_SizeArray", "");
    edit.Always(section, "AutoCapacity_MaxBadPercent", "");
  }
  edit.Always(section, "EnableToggle2", Dec(state.flashInterface));
  edit.ResetSet(CheckBbtSection(station), "CheckBBT", state.checkKeepRdtResult);
  const int maxIndex =
      state.maxCapacity >= 0 && state.maxCapacity < kCapacityEntries ? state.maxCapacity : kNoCapacityLimitIndex;
  const int minIndex =
      state.minCapacity >= 0 && state.minCapacity < kCapacityEntries ? state.minCapacity : kNoCapacityLimitIndex;
  edit.Always(section, "MaxCapacity", Dec(CapacityTableGb(maxIndex)));
  edit.Always(section, "MinCapacity", Dec(CapacityTableGb(minIndex)));
  edit.Always(section, "CHCEMap", state.ceMapEnable ? FormatText("%X", state.ceMap) : "0");
  edit.Always(section, "Set Firmware Name", TrimText(state.fwName).substr(0, kFwNameLimit));
  if (IsMpStation(station) && !state.forceToErase) edit.Always(stationSection, "EraseType", "1");
}

void WriteRdt(const SettingsPageState& state, RecipeEdit& edit) {
  const int station = state.station;
  const bool burnIn = IsBurnInStation(station);
  const std::string section = "RDT";
  if (edit.Absent(section, "RDT_WrRdPattern0")) {
    const char* patterns[] = {"FFFFFFFF", "55AA55AA", "33cc33cc", "66996699", "FEDCBA98", "12345678"};
    for (int i = 0; i < 6; ++i) edit.Always(section, FormatText("RDT_WrRdPattern%d", i).c_str(), patterns[i]);
  }
  if (edit.Absent(section, "SkipFLH_SortCheck_QX")) {
    for (const char* key : {"SkipFLH_SortCheck_QX", "SkipFLH_EarlyBadTest_QX", "SkipFLH_EraseTest_QX",
                            "SkipFLH_ProgramTest_QX", "SkipFLH_ReadTest_QX", "FLH_MultiPlaneTest_QX"})
      edit.Always(section, key, "0");
  }
  edit.Seed(section, "FLH_ReadRetryTest_QX", "1");
  edit.Seed(section, "TimeOutLimit_QX", "0");
  edit.Seed(section, "RDT_Reverse_Test", "0");
  const int ratioIndex = Clamp(state.rdtMaxBadPercent, kRdtMaxBadPercentTop);
  edit.Always(section, "RDT_Plane_MaxBadBlkRatio_QX", Dec(ratioIndex >= 2 ? ratioIndex - 1 : 0));
  edit.Always(section, "RDT_En_AutoCap_MaxBadPercent", Flag(ratioIndex == 1));
  edit.Seed(section, "RDT_SLC_BLK_Ratio_QX", "0");
  edit.ResetSet(section, "only_do_Flash", state.skipSdr && burnIn);
  edit.Always(section, "RDT_MaxEraseBadBlkRatio", Dec(Clamp(state.rdtEraseFailPercent, kRdtFailPercentTop)));
  edit.Always(section, "RDT_MaxProgBadBlkRatio", Dec(Clamp(state.rdtProgramFailPercent, kRdtFailPercentTop)));
  edit.Always(section, "RDT_MaxReadBadBlkRatio", Dec(Clamp(state.rdtReadFailPercent, kRdtFailPercentTop)));
  if (DoRdtInStationSection(station)) edit.ResetSet(GetStationFolderName(station), "Do_RDT", burnIn);
  edit.ResetSet(section, "Do_RDT", burnIn);
  const bool cycle = burnIn && state.testingCycle;
  edit.Always(section, "Enable_Set_Cycle", Flag(cycle));
  edit.Always(section, "Cycle", cycle ? Dec(BoxNumber(state.loop)) : "");
  const bool slcCycle = burnIn && state.slcTestingCycle;
  edit.Always(section, "Enable_Set_Cycle_SLC", Flag(slcCycle));
  edit.Always(section, "Cycle_SLC", slcCycle ? Dec(BoxNumber(state.slcLoop)) : "");
  if (burnIn && state.eccThreshold > 0 && state.eccThreshold <= kEccThresholdTop)
    edit.Always(section, "ECC_threshold", FormatText("%x", state.eccThreshold));
  if (burnIn && state.slcEccThreshold > 0 && state.slcEccThreshold <= kEccThresholdTop)
    edit.Always(section, "SLC_ECC_threshold", FormatText("%x", state.slcEccThreshold));
}

void WriteBurnInAndOther(const SettingsPageState& state, RecipeEdit& edit) {
  const std::string section = "Write_Read BurnIn";
  if (edit.Absent(section, "Enable")) {
    const std::pair<const char*, const char*> keys[] = {{"Enable", "0"},  {"Loop", "1"},        {"SetPercent", "0"},
                                                        {"Percent", "0"}, {"SetCapacity", "1"}, {"Capacity", "1"}};
    for (const auto& [key, value] : keys) edit.Always(section, key, value);
  }
  edit.ResetSet("Other", "SATA_SSC_Enable", state.enableSsc);
}

}  // namespace

bool ResolveRecipeFlash(const SettingsPageState& state, RecipeFlash& flash, std::string& message) {
  flash = RecipeFlash{};
  const CapacityParse total = ParseTotalCapacity(state.totalCapacity);
  if (!total.ok) {
    message = total.error;
    return false;
  }
  const bool rowChosen = state.flashRow > 0 && static_cast<size_t>(state.flashRow) < state.flashRows.size();
  const FlashRecord record = rowChosen ? state.flashRows[static_cast<size_t>(state.flashRow)].record : FlashRecord{};
  const uint32_t capacity = rowChosen ? CapacityCode(false, record.capacityCode) : 0;
  if (capacity == 0) {
    message = "Flash Unknown !!";
    return false;
  }
  // The package count scales with the total, in single precision as the line's
  // recipes always had it.
  const float ratio = static_cast<float>(total.mb) / static_cast<float>(capacity);
  const uint32_t number = static_cast<uint32_t>(static_cast<float>(record.packageCount) * ratio);
  if (number == 0) {
    message = FormatText("Total Capacity %uMB is too small for the flash (%u x %uMB) !!", total.mb,
                         static_cast<unsigned>(record.packageCount), capacity);
    return false;
  }
  flash.type = CellTypeName(record.cellType);
  flash.maker = MakerName(record.maker);
  flash.capacity = total.mb;
  flash.number = number;
  flash.id = FlashIdText(record.id);
  flash.mpBinType = record.mpBinType;
  flash.rdtBinType = record.rdtBinType;
  return true;
}

void WriteRecipe(const SettingsPageState& state, const RecipeFlash& flash, IniDocument& doc) {
  RecipeEdit edit(doc);
  WriteGeneralInfo(state, edit);
  WriteFlashInfo(flash, edit);
  WriteDeviceInfo(state, edit);
  WriteOptions(state, edit);
  edit.Always("Security", "SecurityLevelOne", "0");
  WriteRdt(state, edit);
  WriteBurnInAndOther(state, edit);
}

void WriteSerialRule(const SettingsPageState& state, IniDocument& doc) {
  RecipeEdit edit(doc);
  const std::string section = kGeneralInfoSection;
  const SerialRule& rule = state.serial;
  const std::pair<const char*, std::string> keys[] = {
      {"SerialNum", TrimText(rule.start)},
      {"SerialNumEnd", rule.end},
      {"SerialNumMask", rule.mask},
      {"SerialNumLength", Dec(rule.length)},
      {"SerialNumAddDate", Flag(rule.addDate)},
      {"SerialNumDateType", Dec(rule.dateType)},
      {"SerialNumDatePos", Dec(rule.datePos)},
  };
  if (!TrimText(rule.start).empty()) {
    for (const auto& [key, value] : keys) edit.Always(section, key, value);
    return;
  }
  // No start number: the line's rule stays; only keys it lacks get the default.
  const std::pair<const char*, const char*> defaults[] = {
      {"SerialNum", "00000000000000000001"},
      {"SerialNumEnd", "99999999999999999999"},
      {"SerialNumMask", "####################"},
      {"SerialNumLength", "20"},
      {"SerialNumAddDate", "0"},
      {"SerialNumDateType", "0"},
      {"SerialNumDatePos", "1"},
  };
  for (const auto& [key, value] : defaults) edit.Seed(section, key, value);
}

void WriteToolSettings(const SettingsPageState& state, IniDocument& doc) {
  doc.Set(kGeneralInfoSection, "TestStation", GetStationName(state.station));
  doc.Set(kGeneralInfoSection, "IniFilePath", TrimText(state.paramPath));
}

}  // namespace settings
