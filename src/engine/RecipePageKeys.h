// The rows of the recipe-key catalogue (RecipeKeys.h) that the settings page reads
// or writes, by name. The page names a key only through these rows; the catalogue
// lists each of them once. Rows a flow reads name its files in `readers`.
#pragma once

#include "device/StationHelpers.h"
#include "engine/RecipeKeys.h"

namespace recipe::page {

// clang-format off
namespace detail {
inline constexpr uint16_t kBurnInStations = StationBit(kStationRDT) | StationBit(kStationReRDT);
inline constexpr uint16_t kMpStations = StationBit(kStationMP) | StationBit(kStationReMP) | StationBit(kStationEraseMP);
inline constexpr uint16_t kAllStations = StationBit(kStationReRDT + 1) - 1;
inline constexpr uint16_t kEraseStations = kAllStations & ~(StationBit(kStationRDTResult) | StationBit(kStationQC));
// The stations whose runs check the drive's flash and link against the recipe.
inline constexpr uint16_t kFlashCheckStations = kBurnInStations | kMpStations | StationBit(kStationQC);
// The stations whose runs test the finished drive's data path.
inline constexpr uint16_t kDataPathStations = kMpStations | StationBit(kStationQC);
}  // namespace detail

// [General Info]
inline constexpr Key kWorkingNo{"General Info", "WorkingNo", Kind::Text, "", Writer::Page,
    "MPEngineInfoBlock MPWorkerFailSN", 0, true, detail::kAllStations, ""};
inline constexpr Key kModelName{"General Info", "ModelName", Kind::Text, "", Writer::Page,
    "MPEngineInfoBlock", 0, true, detail::kAllStations, ""};
inline constexpr Key kMaxCurrent{"General Info", "MaxCurrent", Kind::Number, "400", Writer::Page,
    "MPEngine MPEngineCurrent", 0, false, detail::kAllStations, ""};

// [Flash Info]
inline constexpr Key kFlhType{"Flash Info", "Flh_Type", Kind::Text, "", Writer::Page,
    "MPEngineFlashConfig", 0, false, detail::kAllStations, ""};
inline constexpr Key kFlhMakeCode{"Flash Info", "Flh_MakeCode", Kind::Text, "", Writer::Page,
    "MPEngineFlashConfig", 0, false, detail::kAllStations, ""};
inline constexpr Key kFlhCapacity{"Flash Info", "Flh_Capacity", Kind::Number, "0", Writer::Page,
    "MPEngineCheckInfo MPEngineFlashConfig MPEngineInfoBlock MPWorkerMPCheck SetSizeCheck", 0, true, detail::kAllStations, "1.."};
inline constexpr Key kFlhNumber{"Flash Info", "Flh_Number", Kind::Number, "0", Writer::Page,
    "MPEngineCardInfo MPEngineFlashConfig", 0, true, detail::kAllStations, "1.."};
inline constexpr Key kFlhId{"Flash Info", "Flh_ID", Kind::Text, "", Writer::Page,
    "MPEngineFlashConfig MPEngineFlashId", 0, true, detail::kAllStations, ""};
inline constexpr Key kFlhMpBinType{"Flash Info", "Flh_MPBinType", Kind::Text, "", Writer::Page,
    "MPEngineBringUp MPEngineIspFlash MPEngineIspPram MPEngineReport", 0, false, detail::kAllStations, ""};
// The burn-in image and its bin type: the burn-in stations load it, and an MP
// station loads it too while it pre-tests the burn-in (Do_BurnIn_PreTest=1).
inline constexpr Key kFlhRdtBinType{"Flash Info", "Flh_RDTBinType", Kind::Text, "", Writer::Page,
    "MPEngineIspPram MPEngineReport", 0, false, detail::kBurnInStations, "",
    detail::kMpStations, {{"Do_BurnIn_PreTest", "1"}}};
inline constexpr Key kFlhSingleCeCapacity{"Flash Info", "Flh_SingleCE_Capacity", Kind::Number, "0", Writer::Page,
    "MPEngineCapacity MPEngineFlashConfig RdtRecipe", 0, false, detail::kAllStations, "1.."};
// Written by the main page when it maps the ports.
inline constexpr Key kCurrentDeviceSize{"Flash Info", "Current_DeviceSize", Kind::Number, "0", Writer::ByHand,
    "", 0, true};
inline constexpr Key kFlashClock{"Flash Info", "Flash Clock", Kind::Text, "", Writer::ByHand, "", 0, true};

// [Device Info]
// The flash check compares it with the drive's link speed: 0 fails every drive.
inline constexpr Key kSataSpeed{"Device Info", "SATASpeed", Kind::Number, "0", Writer::Page,
    "MPEngineFlashConfig", 0, true, detail::kFlashCheckStations, "1..3"};
inline constexpr Key kControllerType{"Device Info", "ControllerType", Kind::Text, "", Writer::Page,
    "MPEngine MPEngineFlashConfig MPWorker", 0, true, detail::kAllStations, ""};
inline constexpr Key kIspCodeVersion{"Device Info", "ISP_CodeVersion", Kind::Text, "", Writer::ByHand,
    "MPEngineRunningCode", 0, true};
inline constexpr Key kIspMpBinCode{"Device Info", "ISP_MPBINCode", Kind::Text, "", Writer::Page,
    "MPEngineCapacity MPEngineInfo MPEngineSession MPWorkerResults", 0, true, detail::kAllStations, ""};
// The burn-in image's file (as Flh_RDTBinType, also for an MP station's pre-test).
inline constexpr Key kIspRdtBinCode{"Device Info", "ISP_RDTBINCode", Kind::Text, "", Writer::Page,
    "MPEngineSession", 0, true, detail::kBurnInStations, "",
    detail::kMpStations, {{"Do_BurnIn_PreTest", "1"}}};
inline constexpr Key kSsdSize{"Device Info", "SSD Size", Kind::Text, "", Writer::Page,
    "MPEngineDataPath MPEngineInfoBlock MPEngineSession MPWorkerQC", 0, true, detail::kAllStations, ""};
inline constexpr Key kIndustrialSpecification{"Device Info", "Industrial Specification", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock MPEngineRdtBadBlock MPEngineScanBad", 0, true, 0, "0 1"};
inline constexpr Key kMpBoardType{"Device Info", "MP_BoardType", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock MPEnginePreformat", 0, true, detail::kFlashCheckStations, "0..15"};

// The per-station keys: the runs read them from the running station's own section
// (recipe::station); the page writes them there for the stations its row names,
// else in a fixed section where no run reads them. An MP station needs the four
// keys that choose its erase and what it does with the burn-in; a burn-in station
// needs its Do_RDT. The flags hold 0 or 1; EraseType is empty or hexadecimal.
inline constexpr Key kForceToErase{"Options", "ForceToErase", Kind::Number, "0", Writer::Page,
    "MPWorkerEraseAll MpRecipe RdtRecipe", detail::kEraseStations, true, detail::kMpStations, "0 1"};
inline constexpr Key kSkipScanBad{"Options", "SkipScanBad", Kind::Number, "0", Writer::Page,
    "RdtRecipe", detail::kBurnInStations, false, 0, "0 1"};
inline constexpr Key kBurnInPreTest{"Options", "Do_BurnIn_PreTest", Kind::Number, "0", Writer::Page,
    "MpRecipe", detail::kBurnInStations | detail::kMpStations, true, detail::kMpStations, "0 1"};
inline constexpr Key kCheckRdtTable{"Options", "Check_RDT_Table", Kind::Number, "0", Writer::Page,
    "MPEngineReport MPEngineSerialNumber MpRecipe", detail::kMpStations, true, detail::kMpStations, "0 1"};
// The burn-in scan checks the table unless the ReMP section says otherwise.
inline constexpr Key kCheckBbt{"Options", "CheckBBT", Kind::Number, "1", Writer::Page,
    "MPEngineScanBad", StationBit(kStationReMP), true, 0, "0 1"};
inline constexpr Key kEraseType{"", "EraseType", Kind::Text, "", Writer::Page,
    "MPWorkerEraseAll MpRecipe RdtRecipe", detail::kMpStations, false, detail::kMpStations, kEraseTypes};
inline constexpr Key kStationDoRdt{"", "Do_RDT", Kind::Number, "0", Writer::Page,
    "RdtRecipe", detail::kBurnInStations, false, detail::kBurnInStations, "0 1"};

// [Options]
inline constexpr Key kDevslpEnable{"Options", "DEVSLP_Enable", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock MPWorkerMPCheck MPWorkerQC", 0, true, 0, "0 1"};
inline constexpr Key kPutThermalSensor{"Options", "Put_Thermal_Sensor", Kind::Number, "0", Writer::Page,
    "MPEngineAtaFeature MPWorkerMPCheck MPWorkerQC", 0, true, 0, "0 1"};
inline constexpr Key kDdrSize{"Options", "DDRSize", Kind::Number, "0", Writer::Page,
    "MPEngineBootDram MPEngineDevSlpDram MPEngineFlashConfig MPEngineSession", 0, true, detail::kAllStations, "none 0..2560"};
inline constexpr Key kOnlyDoIsp{"Options", "OnlyDoISP", Kind::Number, "0", Writer::Page,
    "MPWorker", 0, true, 0, "0 1"};
inline constexpr Key kAutoIncreseSerialNum{"Options", "AutoIncreseSerialNum", Kind::Number, "1", Writer::Page,
    "MPEngineSerialNumber", 0, true, 0, "0 1"};
inline constexpr Key kSetSsdSize{"Options", "SetSSDSize", Kind::Text, "", Writer::Page,
    "MPEngineCheckInfo MPEngineInfoBlock MPEngineScanBad MPWorkerMPCheck SetSizeCheck", 0, true};
inline constexpr Key kDoBurnInTest{"Options", "DoBurnInTest", Kind::Number, "0", Writer::Page,
    "MPEngineFlashConfig", 0, true, 0, "0 1"};
inline constexpr Key kUsePartialSize{"Options", "Use Partial Size", Kind::Number, "0", Writer::Page,
    "MPEngineCheckInfo MPEngineInfoBlock MPEngineRdtBadBlock MPWorkerMPCheck", 0, false, 0, "0 1"};
inline constexpr Key kSkipBuildFat{"Options", "SkipBuildFAT", Kind::Number, "0", Writer::Page,
    "MPWorkerQC", 0, false, 0, "0 1"};
inline constexpr Key kUsePolling{"Options", "use_polling", Kind::Number, "0", Writer::Page,
    "MPWorkerEraseAll MpRecipe RdtRecipe", 0, false, 0, "0 1"};
// The pad settings of the 2.5" Lite device type.
inline constexpr Key kFlashOdt{"Options", "FlashODT", Kind::Number, "0", Writer::Page, ""};
inline constexpr Key kPadOdtEnable{"Options", "PadODTEnable", Kind::Number, "0", Writer::Page, ""};
inline constexpr Key kPadOdt{"Options", "PadODT", Kind::Number, "0", Writer::Page, ""};
inline constexpr Key kEndRebDuty{"Options", "End_REB_Duty", Kind::Number, "0", Writer::Page, "MPEngineTimingScan"};
inline constexpr Key kDisableSmartC4{"Options", "DisableSmartC4", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock", 0, true, 0, "0 1"};
inline constexpr Key kDisableSmartC7{"Options", "DisableSmartC7", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock", 0, true, 0, "0 1"};
inline constexpr Key kDisableSmartC2{"Options", "DisableSmartC2", Kind::Number, "0", Writer::Page,
    "PreformatRecipe", 0, true, 0, "0 1"};
inline constexpr Key kAfterMpDoResetSmart{"Options", "AfterMpDoResetSMART", Kind::Number, "0", Writer::Page,
    "MPWorkerMPCheck", 0, true, 0, "0 1"};
// The scan's limit: 0 takes the capacity table's, and without one every drive is
// too bad.
inline constexpr Key kScanMaxBadPercent{"Options", "Scan_MaxBadPercent", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock MPEngineRdtBadBlock MPEngineScanBad", 0, true, detail::kBurnInStations | detail::kMpStations | StationBit(kStationRDTResult), "0..99"};
inline constexpr Key kFixedTemperature{"Options", "FixedTemperature", Kind::Text, "ff", Writer::Page,
    "MPEngineInfoBlock", 0, true};
inline constexpr Key kMpEraseCheckStatus{"Options", "MP_EraseCheckStatus", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock", 0, false, 0, "0 1"};
inline constexpr Key kAutoCapacityEnable{"Options", "AutoCapacity_Enable", Kind::Number, "0", Writer::Page,
    "MPEngineScanBad MPWorkerMPCheck RdtRecipe", 0, false, 0, "0 1"};
inline constexpr Key kAutoCapacitySizeArray{"Options", "AutoCapacity_SizeArray", Kind::Text, "", Writer::Page,
    "MPEngineCapacity MPEngineScanBad"};
inline constexpr Key kAutoCapacityMaxBadPercent{"Options", "AutoCapacity_MaxBadPercent", Kind::Text, "", Writer::Page,
    ""};
inline constexpr Key kEnableToggle2{"Options", "EnableToggle2", Kind::Number, "0", Writer::Page,
    "MPEngineCapacity", 0, true, 0, "0..2"};
inline constexpr Key kMaxCapacity{"Options", "MaxCapacity", Kind::Number, "0", Writer::Page,
    "MPWorkerMPCheck", 0, true};
inline constexpr Key kMinCapacity{"Options", "MinCapacity", Kind::Number, "0", Writer::Page,
    "MPWorkerMPCheck", 0, true};
inline constexpr Key kChCeMap{"Options", "CHCEMap", Kind::Text, "", Writer::Page,
    "MPEngineCardInfo MPEnginePreformat MPWorker", 0, true};
// The firmware version the running code must match; empty takes it from the
// firmware file's name, which only the line's names carry.
inline constexpr Key kSetFirmwareName{"Options", "Set Firmware Name", Kind::Text, "", Writer::Page,
    "MPEngineInfo", 0, true, detail::kMpStations | StationBit(kStationQC), ""};
inline constexpr Key kScanBardCode{"Options", "ScanBardCode", Kind::Number, "0", Writer::ByHand, "", 0, true};
inline constexpr Key kScanWwn{"Options", "ScanWWN", Kind::Number, "0", Writer::ByHand, "", 0, true};
// How many bytes of a flash ID the flash list compares.
inline constexpr Key kFlashIdCheckDigital{"Options", "FlashIDCheckDigital", Kind::Number, "0", Writer::ByHand,
    "", 0, true};

// [Security]
inline constexpr Key kSecurityLevelOne{"Security", "SecurityLevelOne", Kind::Number, "0", Writer::Page,
    "", 0, false, 0, "0 1"};

// [RDT]
inline constexpr Key kRdtWrRdPatterns[] = {
    {"RDT", "RDT_WrRdPattern0", Kind::Text, "", Writer::Page, ""},
    {"RDT", "RDT_WrRdPattern1", Kind::Text, "", Writer::Page, ""},
    {"RDT", "RDT_WrRdPattern2", Kind::Text, "", Writer::Page, ""},
    {"RDT", "RDT_WrRdPattern3", Kind::Text, "", Writer::Page, ""},
    {"RDT", "RDT_WrRdPattern4", Kind::Text, "", Writer::Page, ""},
    {"RDT", "RDT_WrRdPattern5", Kind::Text, "", Writer::Page, ""},
};
inline constexpr Key kSkipFlhSortCheckQx{"RDT", "SkipFLH_SortCheck_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kSkipFlhEarlyBadTestQx{"RDT", "SkipFLH_EarlyBadTest_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kSkipFlhEraseTestQx{"RDT", "SkipFLH_EraseTest_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kSkipFlhProgramTestQx{"RDT", "SkipFLH_ProgramTest_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kSkipFlhReadTestQx{"RDT", "SkipFLH_ReadTest_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kFlhMultiPlaneTestQx{"RDT", "FLH_MultiPlaneTest_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kFlhReadRetryTestQx{"RDT", "FLH_ReadRetryTest_QX", Kind::Number, "1", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kTimeOutLimitQx{"RDT", "TimeOutLimit_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat MPEngineRdtTemperature"};
inline constexpr Key kRdtReverseTest{"RDT", "RDT_Reverse_Test", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, false, 0, "0 1"};
inline constexpr Key kRdtPlaneMaxBadBlkRatioQx{"RDT", "RDT_Plane_MaxBadBlkRatio_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, true, 0, "0..99"};
inline constexpr Key kRdtEnAutoCapMaxBadPercent{"RDT", "RDT_En_AutoCap_MaxBadPercent", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, true, 0, "0 1"};
inline constexpr Key kRdtSlcBlkRatioQx{"RDT", "RDT_SLC_BLK_Ratio_QX", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat"};
inline constexpr Key kOnlyDoFlash{"RDT", "only_do_Flash", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, true, 0, "0 1"};
inline constexpr Key kRdtMaxEraseBadBlkRatio{"RDT", "RDT_MaxEraseBadBlkRatio", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, true, 0, "0..99"};
inline constexpr Key kRdtMaxProgBadBlkRatio{"RDT", "RDT_MaxProgBadBlkRatio", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, true, 0, "0..99"};
inline constexpr Key kRdtMaxReadBadBlkRatio{"RDT", "RDT_MaxReadBadBlkRatio", Kind::Number, "0", Writer::Page,
    "MPEnginePreformat", 0, true, 0, "0..99"};
// The burn-in stations name the burn-in image on the info line when it is 1.
inline constexpr Key kDoRdt{"RDT", "Do_RDT", Kind::Number, "0", Writer::Page,
    "MPEngineSession", 0, false, detail::kBurnInStations, "0 1"};
inline constexpr Key kEnableSetCycle{"RDT", "Enable_Set_Cycle", Kind::Number, "0", Writer::Page,
    "", 0, true, 0, "0 1"};
inline constexpr Key kCycle{"RDT", "Cycle", Kind::Number, "1", Writer::Page, "MPEnginePreformat", 0, true};
inline constexpr Key kEnableSetCycleSlc{"RDT", "Enable_Set_Cycle_SLC", Kind::Number, "0", Writer::Page,
    "", 0, true, 0, "0 1"};
inline constexpr Key kCycleSlc{"RDT", "Cycle_SLC", Kind::Number, "0", Writer::Page, "MPEnginePreformat", 0, true};
inline constexpr Key kEccThreshold{"RDT", "ECC_threshold", Kind::Text, "", Writer::Page, "MPEnginePreformat", 0, true};
inline constexpr Key kSlcEccThreshold{"RDT", "SLC_ECC_threshold", Kind::Text, "", Writer::Page,
    "MPEnginePreformat", 0, true};

// [Write_Read BurnIn]
inline constexpr Key kBurnInEnable{"Write_Read BurnIn", "Enable", Kind::Number, "0", Writer::Page,
    "MPWorkerMPCheck", 0, false, 0, "0 1"};
inline constexpr Key kBurnInLoop{"Write_Read BurnIn", "Loop", Kind::Number, "1", Writer::Page, "MPWorkerMPCheck"};
inline constexpr Key kBurnInSetPercent{"Write_Read BurnIn", "SetPercent", Kind::Number, "0", Writer::Page,
    "MPWorkerMPCheck", 0, false, 0, "0 1"};
// The share of the drive the write-read burn-in covers, as a percentage or a
// capacity: the data path reads the one its Set key chooses (nothing is burnt in
// without it), at the stations that run the data path.
inline constexpr Key kBurnInPercent{"Write_Read BurnIn", "Percent", Kind::Text, "", Writer::Page, "MPWorkerMPCheck",
    0, false, 0, "", detail::kDataPathStations, {{"Enable", "1"}, {"SetPercent", "1"}}};
inline constexpr Key kBurnInSetCapacity{"Write_Read BurnIn", "SetCapacity", Kind::Number, "0", Writer::Page,
    "MPWorkerMPCheck", 0, false, 0, "0 1"};
inline constexpr Key kBurnInCapacity{"Write_Read BurnIn", "Capacity", Kind::Text, "", Writer::Page, "MPWorkerMPCheck",
    0, false, 0, "", detail::kDataPathStations, {{"Enable", "1"}, {"SetCapacity", "1"}}};

// [Other]
inline constexpr Key kSataSscEnable{"Other", "SATA_SSC_Enable", Kind::Number, "0", Writer::Page,
    "MPEngineInfoBlock", 0, true, 0, "0 1"};

// clang-format on

}  // namespace recipe::page
