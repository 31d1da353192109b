/*
 * Holds two constant tables of setting keys, one for the recipe and one for the tool settings, and
 * answers lookups, typed reads and value checks from their rows. A typed read finds the key's row
 * first and passes that row's default on to the Param or ToolSetting reader, so a default is
 * written in one place. A value check takes the row's values text, splits it into words and tests
 * the trimmed value against them. Rows with stationSections set are read from a section named
 * after the station number instead of the row's own. The tables are constexpr, so the lookups need
 * no lock or earlier call, and pointers to rows stay valid while the program runs.
 */
#include "engine/RecipeKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/RecipePageKeys.h"

namespace recipe {

namespace {

// One row per key, by section, then key; the page's rows by their names.
constexpr Key kKeys[] = {
    // The clock keys are read from the running station's section (the engine's
    // codes when they are absent).
    {"", "DefaultClock", Kind::Number, "0", Writer::ByHand, "MPEngineCapacity", page::detail::kAllStations},
    page::kStationDoRdt,
    page::kEraseType,
    {"", "Flash Clock", Kind::Text, "", Writer::ByHand, "MPEngineCapacity", page::detail::kAllStations},
    {"", "Flash Interface", Kind::Text, "", Writer::ByHand, "MPEngineCapacity", page::detail::kAllStations},
    {"02_RDT", "RDT_DynamicCE_En", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat MPEngineRegister"},
    {"BardCode Setting", "GetSN_From_SelfBNLog", Kind::Number, "0", Writer::ByHand,
     "MPEngineRdtResult MPEngineSerialNumber"},
    {"Current Check", "Statistics_StandBy", Kind::Number, "0", Writer::ByHand, "MPEngine"},
    {"Current Check", "Statistics_WR", Kind::Number, "0", Writer::ByHand, "MPEngine"},
    page::kControllerType,
    {"Device Info", "ICFWVersion", Kind::Text, "", Writer::ByHand, "MPEngineCheckInfo"},
    page::kIspCodeVersion,
    page::kIspMpBinCode,
    page::kIspRdtBinCode,
    page::kIndustrialSpecification,
    page::kMpBoardType,
    {"Device Info", "MP_UserType", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    page::kSataSpeed,
    page::kSsdSize,
    page::kCurrentDeviceSize,
    page::kFlashClock,
    {"Flash Info", "Flash Write Clock", Kind::Text, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Flash Info", "Flash2ndBinCELimit", Kind::Number, "0", Writer::ByHand, "MPEngineIspPram"},
    {"Flash Info", "Flash2ndMPBinType", Kind::Text, "", Writer::ByHand, "MPEngineIspPram"},
    {"Flash Info", "Flash2ndRDTBinType", Kind::Text, "", Writer::ByHand, "MPEngineIspPram"},
    page::kFlhCapacity,
    page::kFlhId,
    page::kFlhMpBinType,
    page::kFlhMakeCode,
    page::kFlhNumber,
    page::kFlhRdtBinType,
    page::kFlhSingleCeCapacity,
    page::kFlhType,
    {"Flash Info", "Ultra_MLC", Kind::Number, "0", Writer::ByHand,
     "MPEngineCheckInfo MPEngineInfoBlock MPWorkerMPCheck"},
    page::kMaxCurrent,
    page::kModelName,
    {"General Info", "SerialNum", Kind::Text, "", Writer::ByHand, "MPEngineSerialNumber"},
    page::kWorkingNo,
    {"InfoBlock", "InfoB_FileName", Kind::Text, "", Writer::ByHand, "MPEngineInfoBlock"},
    // Whether a run keeps each drive's current readings (the main page's records).
    {"Log", "save_current", Kind::Number, "0", Writer::ByHand, ""},
    // The root of the run's log folders (the main page's, and where Start looks for
    // the serial records); empty: one in the tool folder.
    {"Log Path", "SetLogFolderPath", Kind::Text, "", Writer::ByHand, "SerialRuleCheck"},
    {"Options", "APS_Support", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "AdjustRWtestVoltage", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    page::kAfterMpDoResetSmart,
    {"Options", "AutoCapacity_DynamicCE_En", Kind::Number, "0", Writer::ByHand,
     "MPEngineCardInfo MPEngineCheckInfo MPEngineFlashConfig MPEngineFlashId MPEngineInfoBlock MPEngineRdtResult "
     "MPEngineRegister MPEngineScanBad MpRecipe"},
    page::kAutoCapacityEnable,
    page::kAutoCapacityMaxBadPercent,
    page::kAutoCapacitySizeArray,
    page::kAutoIncreseSerialNum,
    {"Options", "BTL_LaterBad_Spec", Kind::Number, "0", Writer::ByHand, "MPEngineRdtStlBtl"},
    page::kChCeMap,
    page::kCheckBbt,
    page::kCheckRdtTable,
    {"Options", "Cut_JTAG", Kind::Number, "0", Writer::ByHand, "MPWorkerMPCheck"},
    {"Options", "Cut_UART", Kind::Number, "0", Writer::ByHand, "MPWorkerMPCheck"},
    {"Options", "Cut_eFuse", Kind::Number, "0", Writer::ByHand, "MPWorkerMPCheck"},
    page::kDdrSize,
    {"Options", "DEVSLP_Control", Kind::Number, "0", Writer::ByHand, "MPEngine MPWorker"},
    page::kDevslpEnable,
    {"Options", "DIPM_Support", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "DashVersion", Kind::Number, "0", Writer::ByHand, "MPEngineFlashConfig"},
    {"Options", "Disable48BitCommand", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath MPEngineInfoBlock"},
    {"Options", "DisableSmartB7", Kind::Number, "0", Writer::ByHand, "PreformatRecipe"},
    page::kDisableSmartC2,
    page::kDisableSmartC4,
    page::kDisableSmartC7,
    {"Options", "Disable_NCQ", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    page::kDoBurnInTest,
    {"Options", "DoResetSMART", Kind::Number, "0", Writer::ByHand, "MPWorkerQC"},
    page::kBurnInPreTest,
    {"Options", "Do_Scan_Window_Test", Kind::Number, "0", Writer::ByHand, "MpRecipe"},
    {"Options", "DownLoadInfo", Kind::Number, "0", Writer::ByHand, "MPEngineFlashId MPEngineInfoBlock"},
    {"Options", "EarlyBad_Spec", Kind::Text, "", Writer::ByHand, "MPEngineRdtBadBlock MPEngineScanBad"},
    {"Options", "EarlyBad_Spec_Percent", Kind::Text, "", Writer::ByHand, "MPEngineRdtBadBlock"},
    {"Options", "EnableSmartB7", Kind::Number, "0", Writer::ByHand, "PreformatRecipe"},
    page::kEnableToggle2,
    {"Options", "Enable_NCQ", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "Enable_ODT", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    page::kEndRebDuty,
    page::kFixedTemperature,
    page::kFlashIdCheckDigital,
    page::kFlashOdt,
    // The flash-ID bytes the scan compares; set on the main page.
    {"Options", "FlhIDMask", Kind::Text, "FF0F7F000F3200", Writer::ByHand, "RunPreparation"},
    {"Options", "ForceSATA2", Kind::Number, "0", Writer::ByHand, "MPEngineFlashConfig"},
    page::kForceToErase,
    {"Options", "Form Factor", Kind::Text, "", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "HIPM_Support", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "HPA_Set_Max_Address", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "LaterBad_Spec", Kind::Text, "", Writer::ByHand, "MPEngineScanBad"},
    page::kMpEraseCheckStatus,
    {"Options", "MaxBad_Spec_PerPlane", Kind::Text, "", Writer::ByHand, "MPEngineScanBad"},
    page::kMaxCapacity,
    page::kMinCapacity,
    {"Options", "NOPWICEnable", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    page::kOnlyDoIsp,
    page::kPadOdt,
    page::kPadOdtEnable,
    {"Options", "PowerOnDelayTime", Kind::Number, "0", Writer::ByHand, "MPEngine"},
    {"Options", "PowerOn_5V", Kind::Number, "0", Writer::ByHand, "MPEnginePower"},
    {"Options", "PowerOn_Delay_3111", Kind::Number, "0", Writer::ByHand, "MPEnginePower MPEngineTester"},
    page::kPutThermalSensor,
    {"Options", "RMATest", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "RunUpLoad", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "STL_LaterBad_Spec", Kind::Number, "0", Writer::ByHand, "MPEngineRdtStlBtl"},
    {"Options", "Save_BadBlock_Log", Kind::Number, "0", Writer::ByHand, "MPWorkerQC"},
    page::kScanBardCode,
    page::kScanWwn,
    {"Options", "Scan_LDPC_Error_Bit", Kind::Text, "", Writer::ByHand, "MPEngineTimingScan"},
    page::kScanMaxBadPercent,
    {"Options", "Scan_Window_Criteria", Kind::Number, "0", Writer::ByHand, "MPEngineTimingScan"},
    page::kSetFirmwareName,
    page::kSetSsdSize,
    {"Options", "SetSSDSizeLBA", Kind::Text, "", Writer::ByHand, "MPEngineCheckInfo MPEngineInfoBlock SetSizeCheck"},
    {"Options", "SetServerPath", Kind::Text, "", Writer::ByHand, "MPWorkerFailSN"},
    page::kSkipBuildFat,
    {"Options", "SkipCEMapAtEraseALl", Kind::Number, "0", Writer::ByHand, "MPWorkerEraseAll RdtRecipe"},
    {"Options", "SkipCheckSATASpeed", Kind::Number, "0", Writer::ByHand, "MPEngineFlashConfig"},
    {"Options", "SkipGoodMarkCheck", Kind::Number, "0", Writer::ByHand, "MPWorkerQC"},
    {"Options", "SkipPowerGroundShortTest", Kind::Number, "0", Writer::ByHand, "MPEnginePower"},
    page::kSkipScanBad,
    {"Options", "Skip_APVersion_Check", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "Skip_Check_SelfBurnIn_Log", Kind::Number, "0", Writer::ByHand, "MpRecipe"},
    {"Options", "Skip_Check_eFuse", Kind::Number, "0", Writer::ByHand, "MpRecipe MPWorkerQC"},
    {"Options", "Skip_PowerGround_Short", Kind::Number, "0", Writer::ByHand, "MPEngineSession"},
    {"Options", "Skip_RDT_Status_Check", Kind::Number, "0", Writer::ByHand, "MPEngineRdtResult"},
    {"Options", "Skip_SDR_WriteRead_Test", Kind::Number, "0", Writer::ByHand, "MpRecipe"},
    {"Options", "Skip_Scan_Window_Test", Kind::Number, "0", Writer::ByHand, "MpRecipe"},
    {"Options", "Skip_SecurityErase_QC", Kind::Number, "0", Writer::ByHand, "MPWorkerQC"},
    {"Options", "Skip_WO_Check", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "SpecialTest_CheckECC", Kind::Number, "0", Writer::ByHand, "MPEngineRdtStlBtl"},
    {"Options", "Start_REB_Duty", Kind::Number, "0", Writer::ByHand, "MPEngineTimingScan"},
    {"Options", "SwiftFlushEnable", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "Total_LaterBad_Spec", Kind::Number, "0", Writer::ByHand, "MPEngineRdtBadBlock"},
    page::kUsePartialSize,
    {"Options", "max_badblock_perplane", Kind::Text, "", Writer::ByHand, "MPEngineScanBad"},
    {"Options", "only_do_DRAM", Kind::Number, "0", Writer::ByHand, "MpRecipe MPWorkerRdtResult"},
    {"Options", "save_RDT_log", Kind::Number, "0", Writer::ByHand, "MpRecipe MPWorkerRdtResult"},
    {"Options", "skip_BadSpec_byFW", Kind::Number, "0", Writer::ByHand, "MPEngineRdtBadBlock"},
    {"Options", "skip_check_Flash", Kind::Number, "0", Writer::ByHand, "MPEngineCardInfo MPEngineFlashId"},
    {"Options", "skip_write_DPSTable", Kind::Number, "0", Writer::ByHand, "PreformatRecipe"},
    page::kUsePolling,
    page::kSataSscEnable,
    {"RD Debug", "StopIfFail", Kind::Number, "0", Writer::ByHand, "MPWorker"},
    {"RD Debug", "TestInFinity", Kind::Number, "0", Writer::ByHand, "MPWorkerMP RunPreparation"},
    {"RD Debug", "TestLoop", Kind::Number, "1", Writer::ByHand, "RunPreparation"},
    {"RD Debug", "WR Pattern File", Kind::Text, "", Writer::ByHand, "MPEngineDataPath"},
    {"RD Debug", "WR_DisBegin", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    {"RD Debug", "WR_DisEnd", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    page::kCycle,
    page::kCycleSlc,
    page::kDoRdt,
    {"RDT", "ECC_bit", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    page::kEccThreshold,
    page::kEnableSetCycle,
    page::kEnableSetCycleSlc,
    page::kFlhMultiPlaneTestQx,
    page::kFlhReadRetryTestQx,
    {"RDT", "Frame_Read", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"RDT", "MLC_Enable_PortID", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"RDT", "MultiPlane_CMD", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"RDT", "Multiplan_Enable", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"RDT", "OnlyFirstLastBlock", Kind::Text, "", Writer::ByHand, "MPEnginePreformat"},
    {"RDT", "RDTGPIOmode", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    page::kRdtEnAutoCapMaxBadPercent,
    {"RDT", "RDT_FLH_CacheTest", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    page::kRdtMaxEraseBadBlkRatio,
    page::kRdtMaxProgBadBlkRatio,
    page::kRdtMaxReadBadBlkRatio,
    page::kRdtPlaneMaxBadBlkRatioQx,
    page::kRdtReverseTest,
    page::kRdtSlcBlkRatioQx,
    page::kRdtWrRdPatterns[0],
    page::kRdtWrRdPatterns[1],
    page::kRdtWrRdPatterns[2],
    page::kRdtWrRdPatterns[3],
    page::kRdtWrRdPatterns[4],
    page::kRdtWrRdPatterns[5],
    {"RDT", "RMA_Flow_Enable", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"RDT", "Random_Block", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    page::kSlcEccThreshold,
    page::kSkipFlhEarlyBadTestQx,
    page::kSkipFlhEraseTestQx,
    page::kSkipFlhProgramTestQx,
    page::kSkipFlhReadTestQx,
    page::kSkipFlhSortCheckQx,
    page::kTimeOutLimitQx,
    page::kOnlyDoFlash,
    {"RDT", "only_do_SDR", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"RDT", "reDo_RDT", Kind::Number, "0", Writer::ByHand, "RdtRecipe"},
    {"RDT", "skip_DRAM", Kind::Number, "0", Writer::ByHand, "MPEngineRdtDram"},
    {"RDT", "start_wait_time", Kind::Number, "15", Writer::ByHand, "MPEnginePreformat MPEngineRdtDram"},
    page::kSecurityLevelOne,
    {"Smart", "Set_CompanyID", Kind::Text, "", Writer::ByHand, "MPEngineInfoBlock"},
    {"Smart_Array", "Smart_FileName", Kind::Text, "", Writer::ByHand, "PreformatRecipe"},
    {"Special", "Keep_Device_Info", Kind::Number, "0", Writer::ByHand, "MpRecipe"},
    page::kBurnInCapacity,
    page::kBurnInEnable,
    page::kBurnInLoop,
    page::kBurnInPercent,
    {"Write_Read BurnIn", "SC", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    page::kBurnInSetCapacity,
    page::kBurnInSetPercent,
    {"Write_Read DDR", "SC", Kind::Number, "0", Writer::ByHand, "MPEngineDevSlpDram"},
};

}  // namespace

// The span views the static table itself, so nothing is copied and its elements are the same
// objects Find points to.
std::span<const Key> Catalogue() { return kKeys; }

// Differs from FlowSection by checking the station's own bit. A row with only the bit of station 2
// gives station 2 its folder name, but station 3 gets row.section, which may be empty.
std::string SectionOf(const Key& row, int station) {
  // The bounds come before StationBit because stationSections has 16 bits, for stations 0 to 15,
  // and shifting by a negative or too large number is undefined.
  const bool own = station >= 0 && station < 16 && (row.stationSections & StationBit(station)) != 0;
  return own ? GetStationFolderName(station) : row.section;
}

// Looks only at whether the row has some station bit, not at whether this station's bit is among
// them. With only the bit of station 2 set, station 3 still gets its own folder name here. The
// station number is not range-checked, as no shift is made with it.
std::string FlowSection(const Key& row, int station) {
  return row.stationSections != 0 ? GetStationFolderName(station) : row.section;
}

namespace {

// Splits on blanks only, not on tabs, and takes runs of blanks as one gap: "0 1  3..5" gives "0",
// "1" and "3..5". An empty or all-blank text gives no words, which TakesValue reads as no
// restriction.
std::vector<std::string> ValueWords(std::string_view values) {
  std::vector<std::string> words;
  std::string_view rest = values;
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(' ');
    // Only blanks are left, as after a trailing blank; without the break the npos start would make
    // substr throw.
    if (start == std::string_view::npos) break;
    const size_t end = rest.find(' ', start);
    // The words are copied into strings, so the list does not depend on the viewed text.
    words.emplace_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // The rest begins at the blank that ended the word, and the next pass skips it. After the last
    // word it becomes empty, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  return words;
}

// Returns a view into the caller's text, which must outlive the result. Blanks and tabs are cut
// from both ends, while those inside the text stay.
std::string_view Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  // A start was found, so find_last_not_of finds a character too and cannot return npos. For " ab
  // " the start is 1 and the last is 2, which gives length 2.
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

namespace {

// Empty text is refused explicitly, since all_of over no characters is true. The cast to unsigned
// char is needed because isdigit is undefined for negative char values.
bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The sizes are compared first because this form of std::equal takes no end for b and would read
// past it if a were longer. Only case is ignored, so "00" is not the same word as "0".
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A whole decimal number as the flows read one (an optional sign, then digits;
// nothing after them): its value, or nullopt.
std::optional<long long> WholeNumber(std::string_view text) {
  // Set for either sign, as it only tells whether a first character has to be cut off; the sign
  // itself is applied at the return.
  const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+');
  const std::string_view digits = negative ? text.substr(1) : text;
  // A lone sign leaves no digits and is refused here. The limit of 12 digits keeps the value well
  // inside long long, so atoll cannot overflow; leading zeros count towards it.
  if (!IsDigits(digits) || digits.size() > 12) return std::nullopt;
  const long long value = std::atoll(std::string(digits).c_str());
  // Reading text[0] is allowed because empty text has already returned nullopt. "-5" gives -5,
  // while "+5" and "5" both give 5.
  return text[0] == '-' ? -value : value;
}

// A range word "low..high" or "low.." (no top): its bounds.
bool RangeWord(std::string_view word, long long& low, std::optional<long long>& high) {
  // "1..3" splits at index 1 into low 1 and top "3". "1.." leaves an empty top and so no upper
  // bound, and a word without dots is no range.
  const size_t dots = word.find("..");
  if (dots == std::string_view::npos) return false;
  const auto lowValue = WholeNumber(word.substr(0, dots));
  if (!lowValue) return false;
  // low is written before the top is checked, so it can be changed even when the result is false;
  // callers should use the bounds only on true.
  low = *lowValue;
  const std::string_view top = word.substr(dots + 2);
  high = top.empty() ? std::nullopt : WholeNumber(top);
  // An empty top is a valid open range, but a top that is present and not a whole number is not:
  // "1..x" gives false. Testing high alone would mix up the two cases.
  return top.empty() || high.has_value();
}

// False has two causes, a word that is no range and a value outside it. TakesValue can treat them
// alike because it then compares the same word as plain text.
bool InRange(std::string_view value, std::string_view word) {
  long long low = 0;
  std::optional<long long> high;
  if (!RangeWord(word, low, high)) return false;
  // An empty value is read as 0.
  const std::optional<long long> number = value.empty() ? std::optional<long long>(0) : WholeNumber(value);
  // Both ends are included: for "1..3" the values 1 and 3 pass and 4 fails. An empty value counts
  // as 0, so it passes "0.." but fails "1..3". Text that is no whole number, such as "2x", fails
  // whatever the range.
  return number && *number >= low && (!high || *number <= *high);
}

// Expects a range word, because the result of RangeWord is not looked at; ValuesText calls it only
// for words with dots in them. "1..3" becomes "a whole number from 1 to 3" and "1.." becomes "a
// whole number of 1 or more".
std::string RangeText(std::string_view word) {
  long long low = 0;
  std::optional<long long> high;
  RangeWord(word, low, high);
  if (!high) return "a whole number of " + std::to_string(low) + " or more";
  return "a whole number from " + std::to_string(low) + " to " + std::to_string(*high);
}

// The values of a row: its own, or for a number row without any the whole
// numbers of 0 or more (the flows read text that is no number as 0).
std::string_view ValuesOf(const Key& row) {
  // A text row without values keeps its empty text and so takes anything, while a number row gets
  // "0..", which turns away negative numbers and words. TakesValue and ValuesText both come
  // through here, so the check and its wording agree.
  if (row.values[0] == '\0' && row.kind == Kind::Number) return kAnyCount;
  return row.values;
}

}  // namespace

// The hex and erase markers are handled before the split into words, since they name a rule and
// would otherwise be compared as literal words. Everything after the first line works on the
// trimmed value, so blanks and tabs around it do not matter.
bool TakesValue(const Key& row, std::string_view value) {
  const std::string_view v = Trimmed(value);
  const std::string_view values = ValuesOf(row);
  if (values == kHexValues) {
    // Only the first two characters count: "0Fzz" passes and "0G" fails. substr cuts short text
    // without error, and for an empty value all_of over nothing is true, so it passes.
    const std::string_view digits = v.substr(0, 2);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  }
  if (values == kEraseTypes) {
    // Empty and "0" mean no named type, so they are let through before the list below, which has
    // no zero in it.
    if (v.empty() || v == "0") return true;
    // Checking the length and the digits first means strtoul sees at most two hex digits, so it
    // cannot overflow, stop midway or accept a sign.
    if (v.size() > 2 ||
        !std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return false;
    const unsigned long type = std::strtoul(std::string(v).c_str(), nullptr, 16);
    // The comparison is by number, so case and a leading zero make no difference: "b", "0b" and
    // "0B" all become 0x0B and pass, while "02" is in no entry and fails. A type added here must
    // also be added to the sentence in ValuesText and to the comment at kEraseTypes.
    for (const unsigned long named : {0x01ul, 0x04ul, 0x05ul, 0x09ul, 0x0Bul, 0x0Dul, 0x11ul, 0x21ul})
      if (type == named) return true;
    return false;
  }
  const std::vector<std::string> words = ValueWords(values);
  // Reached with no words only for a text row without values, as ValuesOf gives number rows a
  // range. Without this line any_of over an empty list would refuse every value.
  if (words.empty()) return true;
  // One matching word is enough, and a word may match as a range or as text. For "none 1..3",
  // "NONE" passes as text and "2" as a range. A plain number word is compared as text, so with "0
  // 1" neither an empty value nor "01" passes.
  return std::any_of(words.begin(), words.end(),
                     [v](const std::string& word) { return InRange(v, word) || SameWord(v, word); });
}

// Follows the same order of cases as TakesValue, so that the text tells what the check accepts. It
// is empty for a text row that takes anything, and a caller that puts it in a message has to allow
// for that.
std::string ValuesText(const Key& row) {
  const std::string_view values = ValuesOf(row);
  if (values == kHexValues) return "an empty value or hexadecimal digits";
  if (values == kEraseTypes)
    return "an empty value, 0 or the erase type 01, 04, 05, 09, 0B, 0D, 11 or 21 (hexadecimal)";
  const std::vector<std::string> words = ValueWords(values);
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last word is joined with "or" and the ones before it with commas: "0 1 2" reads "0, 1 or
    // 2", and a single word gets no joiner.
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i].find("..") != std::string::npos ? RangeText(words[i]) : words[i];
  }
  return text;
}

// Tries the most specific source first and returns a pointer into the static table, which the
// caller must not free. Condition.key must not be null, since its first character is read; an
// empty string marks an unused condition.
const Key* WhenRow(const Key& row, const Condition& condition) {
  if (condition.key[0] == '\0') return nullptr;
  // A station row wins even when the same key also has a row in row's section, because the flows
  // read such a key from the station's section.
  if (const Key* own = station::Find(condition.key)) return own;
  // The key name alone can be ambiguous: "SC" is listed under both "Write_Read BurnIn" and
  // "Write_Read DDR". Looking in row's own section first picks its neighbour.
  if (const Key* same = Find(row.section, condition.key)) return same;
  // The last resort takes the first row with that name, so here the order of kKeys decides, and
  // moving rows can change which one a condition refers to.
  for (const Key& k : kKeys)
    if (std::string_view(k.key) == condition.key) return &k;
  return nullptr;
}

// Compares the value it is given and does not fill in a default; the caller passes the row's
// default when the key is missing from the recipe.
bool WhenHolds(const Key& row, const Condition& condition, std::string_view value) {
  const Key* when = WhenRow(row, condition);
  // A condition that names no key counts as not met, so code that requires several conditions
  // together must pass over the unnamed ones instead of calling this for them.
  if (when == nullptr) return false;
  const std::string_view v = Trimmed(value);
  // The kind comes from the condition's row, not from the row that has the need. By atoi, "01"
  // meets "1", and an empty value or a word meets "0", in line with the flows reading such text as
  // 0.
  if (when->kind == Kind::Number) return std::atoi(std::string(v).c_str()) == std::atoi(condition.value);
  return SameWord(v, condition.value);
}

// Both names must match exactly, including case, and the first match wins. An empty section is a
// real search value here: it finds the rows whose section is empty, such as "DefaultClock".
const Key* Find(std::string_view section, std::string_view key) {
  for (const Key& k : kKeys) {
    if (section == k.section && key == k.key) return &k;
  }
  return nullptr;
}

// Reads from exactly the section it is given, even if the row it finds is a station row; keys in a
// station's own section go through station::Number.
int Number(const char* section, const char* key) {
  const Key* row = Find(section, key);
  // The default is stored as text and converted at each read: for "RDT" and "start_wait_time" the
  // text "15" becomes the fallback 15. A key without a row falls back to 0, so a misspelt name
  // gives no error here.
  const int fallback = row != nullptr ? std::atoi(row->defaultValue) : 0;
  return ParamInt(section, key, fallback);
}

// The row's kind is not checked, so a number row may be read as text and then has its default as
// text, for example "0". bufferSize is passed on unchanged.
std::string Text(const char* section, const char* key, uint32_t bufferSize) {
  const Key* row = Find(section, key);
  return ParamString(section, key, row != nullptr ? row->defaultValue : "", bufferSize);
}

namespace station {

// Takes no station number, so one row and one default serve all stations that read the key. Rows
// without station bits are skipped, even when their key has the same name.
const Key* Find(std::string_view key) {
  for (const Key& k : kKeys) {
    if (k.stationSections != 0 && key == k.key) return &k;
  }
  return nullptr;
}

int Number(int station, const char* key) {
  // Find means the one-argument lookup of this namespace, which hides the one that takes a
  // section.
  const Key* row = Find(key);
  // Reads from the station's own section without testing the row's bit for that station, as
  // FlowSection does. The c_str() pointer is used only within this one call, so the folder name is
  // still alive while ParamInt reads it.
  return ParamInt(GetStationFolderName(station).c_str(), key, row != nullptr ? std::atoi(row->defaultValue) : 0);
}

// Text counterpart of Number above, with the same section rule; a key without a station row falls
// back to "" even if it has an ordinary row.
std::string Text(int station, const char* key, uint32_t bufferSize) {
  const Key* row = Find(key);
  return ParamString(GetStationFolderName(station).c_str(), key, row != nullptr ? row->defaultValue : "", bufferSize);
}

}  // namespace station

namespace tool {

namespace {

// Shared by the rows below so that their section column stays the same. The readers at the end
// pass only the key, so changing this text alters the rows but not what those readers ask for.
constexpr const char* kSection = "General Info";

// One row per key, by key.
constexpr Key kToolKeys[] = {
    {kSection, "BuildVersion", Kind::Text, "", Writer::ByHand, "MPEngineCapacity MPEngineReport"},
    {kSection, "Capacity", Kind::Text, "", Writer::ByHand, "MPEngineCapacity MPWorkerMPCheck RdtRecipe"},
    {kSection, "IniFilePath", Kind::Text, "", Writer::Page, "MPEngineReport"},
    {kSection, "KeepSN", Kind::Number, "0", Writer::ByHand, "MPWorkerMPCheck"},
    {kSection, "MPVerProjectName", Kind::Text, "", Writer::ByHand, "MPEngineCapacity"},
    {kSection, "RDTUseMPBin", Kind::Number, "0", Writer::ByHand, "RdtRecipe"},
    {kSection, "SSDSizePercent", Kind::Text, "", Writer::ByHand,
     "MPEngineCheckInfo MPEngineInfoBlock MPWorkerMPCheck SetSizeCheck"},
    {kSection, "SetCustomFwName", Kind::Number, "1", Writer::ByHand,
     "MPEngineCheckInfo MPEngineFlashConfig MPEngineInfoBlock MPEngineRunningCode"},
    {kSection, "Short", Kind::Number, "0", Writer::ByHand, "MpRecipe RdtRecipe"},
    {kSection, "Show_ScanBadBlkAddr", Kind::Number, "0", Writer::ByHand, "MPEngineScanBad"},
    {kSection, "SlotNumber", Kind::Number, "8", Writer::ByHand, "MPWorkerMPCheck MPWorkerRdtResult"},
    // Read once per pass with its station number (ReadStationSetting) and handed down.
    {kSection, "TestStation", Kind::Text, "", Writer::Page, ""},
    {kSection, "UseFlashDBFile", Kind::Number, "0", Writer::ByHand, "MPEngineIspPram"},
    {kSection, "UseIniClkInterface", Kind::Number, "0", Writer::ByHand, "MPEngineCapacity"},
    {kSection, "UseLocalSN", Kind::Number, "0", Writer::ByHand, "MPEngineSerialNumber"},
};

}  // namespace

// These rows are apart from the recipe's: recipe::Find and WhenRow search kKeys only, so a
// condition cannot refer to a tool setting.
std::span<const Key> Catalogue() { return kToolKeys; }

// The key alone is enough to search by, as all rows here share one section. The match is exact,
// including case.
const Key* Find(std::string_view key) {
  for (const Key& k : kToolKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

int Number(const char* key) {
  const Key* row = Find(key);
  // Not all defaults are zero: a missing "SlotNumber" falls back to 8 and "SetCustomFwName" to 1,
  // so a caller that bypasses this function has to repeat them. A key without a row falls back to
  // 0.
  return ToolSettingInt(key, row != nullptr ? std::atoi(row->defaultValue) : 0);
}

std::string Text(const char* key, uint32_t bufferSize) {
  const Key* row = Find(key);
  // The default pointer is either a literal from the table or "", so it stays valid for the whole
  // call and is never null.
  return ToolSettingString(key, row != nullptr ? row->defaultValue : "", bufferSize);
}

}  // namespace tool

}  // namespace recipe
