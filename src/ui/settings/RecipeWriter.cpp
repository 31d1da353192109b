/*
 * Turns the settings page's state into key values on an IniDocument held in memory; opening and
 * committing the files is left to the caller. ResolveRecipeFlash comes first: it checks the total
 * capacity and the chosen flash row and fills the RecipeFlash that WriteRecipe needs. WriteRecipe
 * then runs the group writers over one RecipeEdit, which ties the document to the station so that
 * each key lands in the section its catalogue row gives. The RecipeEdit method a writer picks
 * decides whether the file's old value is replaced or kept. The serial rule and the tool settings
 * skip the catalogue and go straight to the general section of the document they are given.
 */
#include "ui/settings/RecipeWriter.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipePageKeys.h"
#include "platform/Profile.h"
#include "ui/settings/CapacityText.h"
#include "ui/settings/StationRules.h"

namespace settings {
namespace {

using plat::ini::IniDocument;

// Both name limits are applied after trimming, and longer text is cut short, not refused.
constexpr size_t kModelNameLimit = 40;
constexpr size_t kFwNameLimit = 8;
constexpr int kDefaultDdrSize = 32;

const char* Flag(bool on) { return on ? "1" : "0"; }
std::string Dec(long long value) { return std::to_string(value); }

namespace keys = recipe::page;
using recipe::Key;

// The writing rules of the save, on the document being built: every key through
// its catalogue row, in the section the row gives for the station.
class RecipeEdit {
 public:
  // Keeps a reference to the document, so the edit must not outlive it. The station is fixed for
  // the edit's whole life.
  RecipeEdit(IniDocument& doc, int station) : doc_(doc), station_(station) {}

  void Always(const Key& row, const std::string& value) { doc_.Set(Section(row), row.key, value); }
  // A key that is present but empty counts as absent, so Seed fills it like a missing one.
  bool Absent(const Key& row) const {
    const auto value = doc_.Get(Section(row), row.key);
    return !value || value->empty();
  }
  // Compares the exact text: a missing key equals nothing, and "00" does not equal "0".
  bool Equals(const Key& row, const char* text) const {
    const auto value = doc_.Get(Section(row), row.key);
    return value && *value == text;
  }
  // Written only when absent or empty; a key with a check box then takes "1" when
  // the box is checked. True when the key was written.
  bool Seed(const Key& row, const char* value, bool box = false) {
    // A value the file already holds wins, even against a checked box; use ResetSet where the box
    // must decide.
    if (!Absent(row)) return false;
    doc_.Set(Section(row), row.key, box ? "1" : value);
    return true;
  }
  // Unlike Seed, this replaces the old value in both directions, so clearing a box turns a stored
  // "1" into "0".
  void ResetSet(const Key& row, bool on) { doc_.Set(Section(row), row.key, Flag(on)); }
  // False where the station has no section for the row's key.
  bool HasPlace(const Key& row) const { return !Section(row).empty(); }

 private:
  // The result depends on the station, and an empty one means the key has no section there, which
  // is what HasPlace tests.
  std::string Section(const Key& row) const { return recipe::SectionOf(row, station_); }
  IniDocument& doc_;
  int station_;
};

// Brings a list index into 0 to top, so "nothing selected" (-1) becomes entry 0.
int Clamp(int value, int top) { return std::clamp(value, 0, top); }

// The number in a box as atoi reads it.
long long BoxNumber(const std::string& text) { return std::atoll(text.c_str()); }

void WriteGeneralInfo(const SettingsPageState& state, RecipeEdit& edit) {
  edit.Always(keys::kWorkingNo, TrimText(state.workingOrder));
  // Trimming comes before the cut, so leading blanks do not use up the 40 characters.
  edit.Always(keys::kModelName, TrimText(state.modelName).substr(0, kModelNameLimit));
  edit.Seed(keys::kMaxCurrent, "500");
}

void WriteFlashInfo(const RecipeFlash& flash, RecipeEdit& edit) {
  edit.Always(keys::kFlhType, flash.type);
  edit.Always(keys::kFlhMakeCode, flash.maker);
  edit.Always(keys::kFlhCapacity, Dec(flash.capacity));
  edit.Always(keys::kFlhNumber, Dec(flash.number));
  edit.Always(keys::kFlhId, flash.id);
  edit.Always(keys::kFlhMpBinType, flash.mpBinType);
  edit.Always(keys::kFlhRdtBinType, flash.rdtBinType);
  // Derived only when the file has no value or exactly "0"; another value is kept even if the
  // capacity or count changes. A total of 262144 MB over 8 packages gives 32768. The division
  // relies on ResolveRecipeFlash having refused a count of 0.
  if (edit.Absent(keys::kFlhSingleCeCapacity) || edit.Equals(keys::kFlhSingleCeCapacity, "0"))
    edit.Always(keys::kFlhSingleCeCapacity, Dec(flash.capacity / flash.number));
}

void WriteDeviceInfo(const SettingsPageState& state, RecipeEdit& edit) {
  // The list index is one below the stored number: index 2 (GEN3) is written as 3, and an index
  // outside the list as 0.
  const int speed = state.sataSpeed >= 0 && state.sataSpeed < kSataSpeedCount ? state.sataSpeed + 1 : 0;
  edit.Always(keys::kSataSpeed, Dec(speed));
  edit.Always(keys::kControllerType, "QX7310");
  edit.Always(keys::kIspMpBinCode, state.mpBinPath);
  edit.Always(keys::kIspRdtBinCode, state.burnInBinPath);
  // This key takes the form-factor text of the device type, not a capacity; the typed size goes
  // into kSetSsdSize in WriteOptions. An index outside the list writes an empty value.
  edit.Always(keys::kSsdSize, FormFactorOfDeviceType(state.deviceType));
  edit.Seed(keys::kIndustrialSpecification, "0", state.industrialSpec);
  edit.Always(keys::kMpBoardType, Dec(state.boardType));
}

void WriteOptions(const SettingsPageState& state, RecipeEdit& edit) {
  const int station = state.station;
  edit.ResetSet(keys::kForceToErase, state.forceToErase);
  edit.Seed(keys::kDevslpEnable, "0", state.devslp);
  edit.Seed(keys::kPutThermalSensor, "0", state.putThermalSensor);
  const long long ddr = BoxNumber(state.ddrSize);
  // An empty or non-numeric box reads as 0, so it gets the default of 32 just as a typed 0 does;
  // "64MB" is read as 64.
  edit.Always(keys::kDdrSize, Dec(ddr == 0 ? kDefaultDdrSize : ddr));
  edit.Seed(keys::kOnlyDoIsp, "0", state.onlyDoIsp);
  edit.Seed(keys::kSkipScanBad, "0");
  // The key has the opposite sense to the box: keeping the same serial number means not counting
  // up.
  edit.Always(keys::kAutoIncreseSerialNum, state.useSameSerialNum ? "0" : "1");
  // The box and the number share one key, where "0" stands for the box being off. A checked box
  // with no readable number therefore also writes "0".
  edit.Always(keys::kSetSsdSize, state.setSsdSize ? Dec(BoxNumber(state.ssdSize)) : "0");
  // A key of a box another station's page shows (and reads) keeps its value.
  if (station == kStationQC) edit.ResetSet(keys::kDoBurnInTest, state.checkBurnInMark);
  else edit.Seed(keys::kDoBurnInTest, "0");
  // The box counts only at burn-in and MP stations; elsewhere the key is reset to "0" even if the
  // state still holds the box as checked.
  edit.ResetSet(keys::kBurnInPreTest, state.burnInPreTest && (IsBurnInStation(station) || IsMpStation(station)));
  edit.ResetSet(keys::kCheckRdtTable, state.checkSelfBurnInTable && station != kStationQC);
  edit.ResetSet(keys::kUsePartialSize, state.usePartialSize);
  edit.Seed(keys::kSkipBuildFat, "1");
  edit.Always(keys::kUsePolling, "0");
  // Only the 2.5 Lite device type sets these four keys; for other types they are left as the
  // document has them.
  if (state.deviceType == kDeviceType25Lite) {
    edit.Always(keys::kFlashOdt, "0");
    edit.Always(keys::kPadOdtEnable, "1");
    edit.Always(keys::kPadOdt, "3");
    edit.Always(keys::kEndRebDuty, "16");
  }
  edit.ResetSet(keys::kDisableSmartC4, state.disableSmartC4);
  edit.ResetSet(keys::kDisableSmartC7, state.disableSmartC7);
  edit.ResetSet(keys::kDisableSmartC2, state.disableSmartC2);
  if (IsMpStation(station)) edit.ResetSet(keys::kAfterMpDoResetSmart, state.resetSmartAfterMp);
  else edit.Seed(keys::kAfterMpDoResetSmart, "0");
  // The index is the percentage itself, with 0 as the "default" entry.
  edit.Always(keys::kScanMaxBadPercent, Dec(Clamp(state.maxBadPercent, kMaxBadPercentTop)));
  // Entries 0 to 99 are written as lowercase hex, so 25 becomes "19". The highest is "63", so "ff"
  // for an index outside the list cannot be mistaken for a listed entry.
  const bool temperatureListed = state.fixedTemperature >= 0 && state.fixedTemperature <= kFixedTemperatureTop;
  edit.Always(keys::kFixedTemperature, temperatureListed ? FormatText("%x", state.fixedTemperature) : "ff");
  edit.Seed(keys::kMpEraseCheckStatus, "0");
  // The enable key stands for its two lists as well: they are emptied only when it had to be
  // seeded, so a file with its own auto-capacity setup keeps its lists.
  if (edit.Seed(keys::kAutoCapacityEnable, "0")) {
    edit.Always(keys::kAutoCapacitySizeArray, "");
    edit.Always(keys::kAutoCapacityMaxBadPercent, "");
  }
  edit.Always(keys::kEnableToggle2, Dec(state.flashInterface));
  edit.ResetSet(keys::kCheckBbt, state.checkKeepRdtResult);
  // An index outside the table falls back to the last entry, 0 GB, which means no limit. The keys
  // hold the size in GB, not the index: index 1 is written as 1024.
  const int maxIndex =
      state.maxCapacity >= 0 && state.maxCapacity < kCapacityEntries ? state.maxCapacity : kNoCapacityLimitIndex;
  const int minIndex =
      state.minCapacity >= 0 && state.minCapacity < kCapacityEntries ? state.minCapacity : kNoCapacityLimitIndex;
  edit.Always(keys::kMaxCapacity, Dec(CapacityTableGb(maxIndex)));
  edit.Always(keys::kMinCapacity, Dec(CapacityTableGb(minIndex)));
  // Uppercase hex without a prefix, so a map of 0x0F is written as "F". With the box off the map
  // is written as "0", whatever the state holds.
  edit.Always(keys::kChCeMap, state.ceMapEnable ? FormatText("%X", state.ceMap) : "0");
  edit.Always(keys::kSetFirmwareName, TrimText(state.fwName).substr(0, kFwNameLimit));
  // Set only at MP stations with force-to-erase off; otherwise the key keeps what the document
  // has.
  if (IsMpStation(station) && !state.forceToErase) edit.Always(keys::kEraseType, "1");
}

void WriteRdt(const SettingsPageState& state, RecipeEdit& edit) {
  const int station = state.station;
  const bool burnIn = IsBurnInStation(station);
  // The first pattern stands for all six. If it is present, none is touched, so a file's own
  // patterns are not mixed with the defaults.
  if (edit.Absent(keys::kRdtWrRdPatterns[0])) {
    const char* patterns[] = {"FFFFFFFF", "55AA55AA", "33cc33cc", "66996699", "FEDCBA98", "12345678"};
    // The loop uses one index for both arrays, so a pattern added to one side only must stop the
    // build.
    static_assert(std::size(patterns) == std::size(keys::kRdtWrRdPatterns));
    for (size_t i = 0; i < std::size(patterns); ++i) edit.Always(keys::kRdtWrRdPatterns[i], patterns[i]);
  }
  // Here too the first key decides for the group: when it is absent all six are set to "0",
  // replacing any of the others that were present.
  if (edit.Absent(keys::kSkipFlhSortCheckQx)) {
    for (const Key* row : {&keys::kSkipFlhSortCheckQx, &keys::kSkipFlhEarlyBadTestQx, &keys::kSkipFlhEraseTestQx,
                           &keys::kSkipFlhProgramTestQx, &keys::kSkipFlhReadTestQx, &keys::kFlhMultiPlaneTestQx})
      edit.Always(*row, "0");
  }
  edit.Seed(keys::kFlhReadRetryTestQx, "1");
  edit.Seed(keys::kTimeOutLimitQx, "0");
  edit.Seed(keys::kRdtReverseTest, "0");
  // One list feeds two keys. Index 0 ("Don't care") gives ratio 0 and auto 0, index 1 ("Auto")
  // gives ratio 0 and auto 1, and from index 2 the ratio is the index less one: index 5 gives
  // ratio 4 and auto 0.
  const int ratioIndex = Clamp(state.rdtMaxBadPercent, kRdtMaxBadPercentTop);
  edit.Always(keys::kRdtPlaneMaxBadBlkRatioQx, Dec(ratioIndex >= 2 ? ratioIndex - 1 : 0));
  edit.Always(keys::kRdtEnAutoCapMaxBadPercent, Flag(ratioIndex == 1));
  edit.Seed(keys::kRdtSlcBlkRatioQx, "0");
  // The burn-in's keys are the burn-in pages'; another page keeps them.
  if (burnIn) edit.ResetSet(keys::kOnlyDoFlash, state.skipSdr);
  else edit.Seed(keys::kOnlyDoFlash, "0");
  edit.Always(keys::kRdtMaxEraseBadBlkRatio, Dec(Clamp(state.rdtEraseFailPercent, kRdtFailPercentTop)));
  edit.Always(keys::kRdtMaxProgBadBlkRatio, Dec(Clamp(state.rdtProgramFailPercent, kRdtFailPercentTop)));
  edit.Always(keys::kRdtMaxReadBadBlkRatio, Dec(Clamp(state.rdtReadFailPercent, kRdtFailPercentTop)));
  // Asked first because some stations have no section for this key, and without one there is
  // nowhere to write it.
  if (edit.HasPlace(keys::kStationDoRdt)) edit.ResetSet(keys::kStationDoRdt, burnIn);
  // Away from the burn-in stations the test and cycle keys are only filled where missing, and the
  // early return leaves the ECC thresholds untouched.
  if (!burnIn) {
    const std::pair<const Key*, const char*> rows[] = {{&keys::kDoRdt, "0"},
                                                       {&keys::kEnableSetCycle, "0"},
                                                       {&keys::kCycle, ""},
                                                       {&keys::kEnableSetCycleSlc, "0"},
                                                       {&keys::kCycleSlc, ""}};
    for (const auto& [row, value] : rows) edit.Seed(*row, value);
    return;
  }
  edit.ResetSet(keys::kDoRdt, true);
  edit.Always(keys::kEnableSetCycle, Flag(state.testingCycle));
  // With the box off the count is emptied rather than kept, matching the enable key written just
  // before. With it on, the box text is reduced to its leading number.
  edit.Always(keys::kCycle, state.testingCycle ? Dec(BoxNumber(state.loop)) : "");
  edit.Always(keys::kEnableSetCycleSlc, Flag(state.slcTestingCycle));
  edit.Always(keys::kCycleSlc, state.slcTestingCycle ? Dec(BoxNumber(state.slcLoop)) : "");
  // Only 1 to 560 is written, in lowercase hex, so 40 becomes "28". Index 0 or one out of range
  // leaves the key as it is.
  if (state.eccThreshold > 0 && state.eccThreshold <= kEccThresholdTop)
    edit.Always(keys::kEccThreshold, FormatText("%x", state.eccThreshold));
  if (state.slcEccThreshold > 0 && state.slcEccThreshold <= kEccThresholdTop)
    edit.Always(keys::kSlcEccThreshold, FormatText("%x", state.slcEccThreshold));
}

void WriteBurnInAndOther(const SettingsPageState& state, RecipeEdit& edit) {
  // The enable key decides for all six: when it is absent or empty the whole default set is
  // written, otherwise none of it.
  if (edit.Absent(keys::kBurnInEnable)) {
    const std::pair<const Key*, const char*> rows[] = {{&keys::kBurnInEnable, "0"},      {&keys::kBurnInLoop, "1"},
                                                       {&keys::kBurnInSetPercent, "0"},  {&keys::kBurnInPercent, "0"},
                                                       {&keys::kBurnInSetCapacity, "1"}, {&keys::kBurnInCapacity, "1"}};
    for (const auto& [row, value] : rows) edit.Always(*row, value);
  }
  edit.ResetSet(keys::kSataSscEnable, state.enableSsc);
}

}  // namespace

// Checks the capacity text first, then the flash row, then the package count, and stops at the
// first failure. `flash` is cleared at the start and filled only after the last check, so a
// refusal leaves it empty; `message` is set only on refusal.
bool ResolveRecipeFlash(const SettingsPageState& state, RecipeFlash& flash, std::string& message) {
  flash = RecipeFlash{};
  const CapacityParse total = ParseTotalCapacity(state.totalCapacity);
  if (!total.ok) {
    message = total.error;
    return false;
  }
  // Row 0 counts as no choice, as does an index past the end; both end in the unknown-flash
  // message.
  const bool rowChosen = state.flashRow > 0 && static_cast<size_t>(state.flashRow) < state.flashRows.size();
  const FlashRecord record = rowChosen ? state.flashRows[static_cast<size_t>(state.flashRow)].record : FlashRecord{};
  // A capacity of 0 covers both a missing row and a record without a known capacity, and refusing
  // it protects the division below.
  const uint32_t capacity = rowChosen ? CapacityCode(false, record.capacityCode) : 0;
  if (capacity == 0) {
    message = "Flash Unknown !!";
    return false;
  }
  // The package count scales with the total, in single precision as the line's
  // recipes always had it.
  const float ratio = static_cast<float>(total.mb) / static_cast<float>(capacity);
  // The fraction is dropped. A row of 2 packages and 65536 MB with a total of 262144 MB has ratio
  // 4 and gives 8; a total of 32768 MB gives 1, and 16384 MB gives 0.5, hence 0, which is refused.
  const uint32_t number = static_cast<uint32_t>(static_cast<float>(record.packageCount) * ratio);
  if (number == 0) {
    message = FormatText("Total Capacity %uMB is too small for the flash (%u x %uMB) !!", total.mb,
                         static_cast<unsigned>(record.packageCount), capacity);
    return false;
  }
  flash.type = CellTypeName(record.cellType);
  flash.maker = MakerName(record.maker);
  // The total typed on the page, not the row's own capacity; WriteFlashInfo divides it by the
  // number to get the size of a single CE.
  flash.capacity = total.mb;
  flash.number = number;
  flash.id = FlashIdText(record.id);
  flash.mpBinType = record.mpBinType;
  flash.rdtBinType = record.rdtBinType;
  return true;
}

// Needs a `flash` from a successful ResolveRecipeFlash, because its number is used as a divisor.
// The document is changed in place as the writers run.
void WriteRecipe(const SettingsPageState& state, const RecipeFlash& flash, IniDocument& doc) {
  RecipeEdit edit(doc, state.station);
  WriteGeneralInfo(state, edit);
  WriteFlashInfo(flash, edit);
  WriteDeviceInfo(state, edit);
  WriteOptions(state, edit);
  edit.Always(keys::kSecurityLevelOne, "0");
  WriteRdt(state, edit);
  WriteBurnInAndOther(state, edit);
}

void WriteSerialRule(const SettingsPageState& state, IniDocument& doc) {
  const std::string section = kGeneralInfoSection;
  const SerialRule& rule = state.serial;
  const std::pair<const char*, std::string> values[] = {
      {"SerialNum", TrimText(rule.start)},
      {"SerialNumEnd", rule.end},
      {"SerialNumMask", rule.mask},
      {"SerialNumLength", Dec(rule.length)},
      {"SerialNumAddDate", Flag(rule.addDate)},
      {"SerialNumDateType", Dec(rule.dateType)},
      {"SerialNumDatePos", Dec(rule.datePos)},
  };
  // A start of blanks only counts as none, and then the page's end, mask, length and date fields
  // are not written either. With a start, all seven keys are replaced together so that they stay
  // one consistent rule.
  if (!TrimText(rule.start).empty()) {
    for (const auto& [key, value] : values) doc.Set(section, key, value);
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
  // Decided key by key: a file that lacks only the length gets "20" there and keeps its other six
  // values.
  for (const auto& [key, value] : defaults) {
    const auto held = doc.Get(section, key);
    if (!held || held->empty()) doc.Set(section, key, value);
  }
}

void WriteToolSettings(const SettingsPageState& state, IniDocument& doc) {
  doc.Set(kGeneralInfoSection, "TestStation", GetStationName(state.station));
  doc.Set(kGeneralInfoSection, "IniFilePath", TrimText(state.paramPath));
}

}  // namespace settings
