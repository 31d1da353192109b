#include "engine/RecipeKeys.h"

#include <cstdlib>

#include "engine/EngineSettings.h"

namespace recipe {

namespace {

// One row per key, by section, then key.
constexpr Key kKeys[] = {
    {"02_RDT", "RDT_DynamicCE_En", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat MPEngineRegister"},
    {"BardCode Setting", "GetSN_From_SelfBNLog", Kind::Number, "0", Writer::ByHand,
     "MPEngineRdtResult MPEngineSerialNumber"},
    {"Current Check", "Statistics_StandBy", Kind::Number, "0", Writer::ByHand, "MPEngine"},
    {"Current Check", "Statistics_WR", Kind::Number, "0", Writer::ByHand, "MPEngine"},
    {"Device Info", "ControllerType", Kind::Text, "", Writer::Page, "MPEngine MPEngineFlashConfig MPWorker"},
    {"Device Info", "ICFWVersion", Kind::Text, "", Writer::ByHand, "MPEngineCheckInfo"},
    {"Device Info", "ISP_CodeVersion", Kind::Text, "", Writer::ByHand, "MPEngineRunningCode"},
    {"Device Info", "ISP_MPBINCode", Kind::Text, "", Writer::Page,
     "MPEngineCapacity MPEngineInfo MPEngineSession MPWorkerResults"},
    {"Device Info", "ISP_RDTBINCode", Kind::Text, "", Writer::Page, "MPEngineSession"},
    {"Device Info", "Industrial Specification", Kind::Number, "0", Writer::Page,
     "MPEngineInfoBlock MPEngineRdtBadBlock MPEngineScanBad"},
    {"Device Info", "MP_BoardType", Kind::Number, "0", Writer::Page, "MPEngineInfoBlock MPEnginePreformat"},
    {"Device Info", "MP_UserType", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Device Info", "SATASpeed", Kind::Number, "0", Writer::Page, "MPEngineFlashConfig"},
    {"Device Info", "SSD Size", Kind::Text, "", Writer::Page,
     "MPEngineDataPath MPEngineInfoBlock MPEngineSession MPWorkerQC"},
    {"Flash Info", "Flash Write Clock", Kind::Text, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Flash Info", "Flash2ndBinCELimit", Kind::Number, "0", Writer::ByHand, "MPEngineIspPram"},
    {"Flash Info", "Flh_Capacity", Kind::Number, "0", Writer::Page,
     "MPEngineCheckInfo MPEngineFlashConfig MPEngineInfoBlock MPWorkerMPCheck"},
    {"Flash Info", "Flh_ID", Kind::Text, "", Writer::Page, "MPEngineFlashConfig MPEngineFlashId"},
    {"Flash Info", "Flh_MPBinType", Kind::Text, "", Writer::Page,
     "MPEngineBringUp MPEngineIspFlash MPEngineIspPram MPEngineReport"},
    {"Flash Info", "Flh_MakeCode", Kind::Text, "", Writer::Page, "MPEngineFlashConfig"},
    {"Flash Info", "Flh_Number", Kind::Number, "0", Writer::Page, "MPEngineCardInfo MPEngineFlashConfig"},
    {"Flash Info", "Flh_RDTBinType", Kind::Text, "", Writer::Page, "MPEngineReport"},
    {"Flash Info", "Flh_SingleCE_Capacity", Kind::Number, "0", Writer::Page,
     "MPEngineCapacity MPEngineFlashConfig MPWorkerRdt"},
    {"Flash Info", "Flh_Type", Kind::Text, "", Writer::Page, "MPEngineFlashConfig"},
    {"Flash Info", "Ultra_MLC", Kind::Number, "0", Writer::ByHand,
     "MPEngineCheckInfo MPEngineInfoBlock MPWorkerMPCheck"},
    {"General Info", "MaxCurrent", Kind::Number, "400", Writer::Page, "MPEngine MPEngineCurrent"},
    {"General Info", "ModelName", Kind::Text, "", Writer::Page, "MPEngineInfoBlock"},
    {"General Info", "SerialNum", Kind::Text, "", Writer::ByHand, "MPEngineSerialNumber"},
    {"General Info", "WorkingNo", Kind::Text, "", Writer::Page, "MPEngineInfoBlock MPWorkerFailSN"},
    {"InfoBlock", "InfoB_FileName", Kind::Text, "", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "APS_Support", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "AdjustRWtestVoltage", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    {"Options", "AfterMpDoResetSMART", Kind::Number, "0", Writer::Page, "MPWorkerMPCheck"},
    {"Options", "AutoCapacity_DynamicCE_En", Kind::Number, "0", Writer::ByHand,
     "MPEngineCardInfo MPEngineCheckInfo MPEngineFlashConfig MPEngineFlashId MPEngineInfoBlock MPEngineRdtResult "
     "MPEngineRegister MPEngineScanBad MpRecipe"},
    {"Options", "AutoCapacity_Enable", Kind::Number, "0", Writer::Page, "MPEngineScanBad MPWorkerMPCheck MPWorkerRdt"},
    {"Options", "AutoCapacity_SizeArray", Kind::Text, "", Writer::Page, "MPEngineCapacity"},
    {"Options", "AutoIncreseSerialNum", Kind::Number, "1", Writer::Page, "MPEngineSerialNumber"},
    {"Options", "BTL_LaterBad_Spec", Kind::Number, "0", Writer::ByHand, "MPEngineRdtStlBtl"},
    {"Options", "CHCEMap", Kind::Text, "", Writer::Page, "MPEngineCardInfo MPWorker"},
    {"Options", "Cut_JTAG", Kind::Number, "0", Writer::ByHand, "MPWorkerMPCheck"},
    {"Options", "Cut_UART", Kind::Number, "0", Writer::ByHand, "MPWorkerMPCheck"},
    {"Options", "Cut_eFuse", Kind::Number, "0", Writer::ByHand, "MPWorkerMPCheck"},
    {"Options", "DDRSize", Kind::Number, "0", Writer::Page,
     "MPEngineBootDram MPEngineDevSlpDram MPEngineFlashConfig MPEngineSession"},
    {"Options", "DEVSLP_Control", Kind::Number, "0", Writer::ByHand, "MPEngine MPWorker"},
    {"Options", "DEVSLP_Enable", Kind::Number, "0", Writer::Page, "MPEngineInfoBlock MPWorkerMPCheck MPWorkerQC"},
    {"Options", "DIPM_Support", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "DashVersion", Kind::Number, "0", Writer::ByHand, "MPEngineFlashConfig"},
    {"Options", "Disable48BitCommand", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath MPEngineInfoBlock"},
    {"Options", "DisableSmartB7", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"Options", "DisableSmartC2", Kind::Number, "0", Writer::Page, "MPEnginePreformat"},
    {"Options", "DisableSmartC4", Kind::Number, "0", Writer::Page, "MPEngineInfoBlock"},
    {"Options", "DisableSmartC7", Kind::Number, "0", Writer::Page, "MPEngineInfoBlock"},
    {"Options", "Disable_NCQ", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "DoBurnInTest", Kind::Number, "0", Writer::Page, "MPEngineFlashConfig"},
    {"Options", "DoResetSMART", Kind::Number, "0", Writer::ByHand, "MPWorkerQC"},
    {"Options", "Do_Scan_Window_Test", Kind::Number, "0", Writer::ByHand, "MpRecipe"},
    {"Options", "DownLoadInfo", Kind::Number, "0", Writer::ByHand, "MPEngineFlashId MPEngineInfoBlock"},
    {"Options", "EarlyBad_Spec", Kind::Text, "", Writer::ByHand, "MPEngineRdtBadBlock"},
    {"Options", "EarlyBad_Spec_Percent", Kind::Text, "", Writer::ByHand, "MPEngineRdtBadBlock"},
    {"Options", "EnableSmartB7", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"Options", "EnableToggle2", Kind::Number, "0", Writer::Page, "MPEngineCapacity"},
    {"Options", "Enable_NCQ", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "Enable_ODT", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "End_REB_Duty", Kind::Number, "0", Writer::Page, "MPEngineTimingScan"},
    {"Options", "FixedTemperature", Kind::Text, "ff", Writer::Page, "MPEngineInfoBlock"},
    {"Options", "ForceSATA2", Kind::Number, "0", Writer::ByHand, "MPEngineFlashConfig"},
    {"Options", "HIPM_Support", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "HPA_Set_Max_Address", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "MP_EraseCheckStatus", Kind::Number, "0", Writer::Page, "MPEngineInfoBlock"},
    {"Options", "MaxCapacity", Kind::Number, "0", Writer::Page, "MPWorkerMPCheck"},
    {"Options", "MinCapacity", Kind::Number, "0", Writer::Page, "MPWorkerMPCheck"},
    {"Options", "NOPWICEnable", Kind::Number, "0", Writer::ByHand, "MPEngineInfoBlock"},
    {"Options", "OnlyDoISP", Kind::Number, "0", Writer::Page, "MPWorker"},
    {"Options", "PowerOnDelayTime", Kind::Number, "0", Writer::ByHand, "MPEngine"},
    {"Options", "PowerOn_5V", Kind::Number, "0", Writer::ByHand, "MPEnginePower"},
    {"Options", "PowerOn_Delay_3111", Kind::Number, "0", Writer::ByHand, "MPEnginePower MPEngineTester"},
    {"Options", "Put_Thermal_Sensor", Kind::Number, "0", Writer::Page, "MPEngineAtaFeature MPWorkerMPCheck MPWorkerQC"},
    {"Options", "RMATest", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "RunUpLoad", Kind::Number, "0", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "STL_LaterBad_Spec", Kind::Number, "0", Writer::ByHand, "MPEngineRdtStlBtl"},
    {"Options", "Save_BadBlock_Log", Kind::Number, "0", Writer::ByHand, "MPWorkerQC"},
    {"Options", "Scan_LDPC_Error_Bit", Kind::Text, "", Writer::ByHand, "MPEngineTimingScan"},
    {"Options", "Scan_MaxBadPercent", Kind::Number, "0", Writer::Page,
     "MPEngineInfoBlock MPEngineRdtBadBlock MPEngineScanBad"},
    {"Options", "Scan_Window_Criteria", Kind::Number, "0", Writer::ByHand, "MPEngineTimingScan"},
    {"Options", "Set Firmware Name", Kind::Text, "", Writer::Page, "MPEngineInfo"},
    {"Options", "SetSSDSize", Kind::Text, "", Writer::Page, "MPEngineCheckInfo MPEngineScanBad MPWorkerMPCheck"},
    {"Options", "SetSSDSizeLBA", Kind::Text, "", Writer::ByHand, "MPEngineCheckInfo"},
    {"Options", "SetServerPath", Kind::Text, "", Writer::ByHand, "MPWorkerFailSN"},
    {"Options", "SkipBuildFAT", Kind::Number, "0", Writer::Page, "MPWorkerQC"},
    {"Options", "SkipCEMapAtEraseALl", Kind::Number, "0", Writer::ByHand, "MPWorkerEraseAll MPWorkerRdt"},
    {"Options", "SkipCheckSATASpeed", Kind::Number, "0", Writer::ByHand, "MPEngineFlashConfig"},
    {"Options", "SkipGoodMarkCheck", Kind::Number, "0", Writer::ByHand, "MPWorkerQC"},
    {"Options", "SkipPowerGroundShortTest", Kind::Number, "0", Writer::ByHand, "MPEnginePower"},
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
    {"Options", "Use Partial Size", Kind::Number, "0", Writer::Page,
     "MPEngineCheckInfo MPEngineInfoBlock MPEngineRdtBadBlock MPWorkerMPCheck"},
    {"Options", "only_do_DRAM", Kind::Number, "0", Writer::ByHand, "MpRecipe MPWorkerRdtResult"},
    {"Options", "save_RDT_log", Kind::Number, "0", Writer::ByHand, "MpRecipe MPWorkerRdtResult"},
    {"Options", "skip_BadSpec_byFW", Kind::Number, "0", Writer::ByHand, "MPEngineRdtBadBlock"},
    {"Options", "skip_check_Flash", Kind::Number, "0", Writer::ByHand, "MPEngineCardInfo MPEngineFlashId"},
    {"Options", "skip_write_DPSTable", Kind::Number, "0", Writer::ByHand, "MPEnginePreformat"},
    {"Options", "use_polling", Kind::Number, "0", Writer::Page, "MPWorkerEraseAll MpRecipe MPWorkerRdt"},
    {"Other", "SATA_SSC_Enable", Kind::Number, "0", Writer::Page, "MPEngineInfoBlock"},
    {"RD Debug", "StopIfFail", Kind::Number, "0", Writer::ByHand, "MPWorker"},
    {"RD Debug", "TestInFinity", Kind::Number, "0", Writer::ByHand, "MPWorkerMP RunPreparation"},
    {"RD Debug", "TestLoop", Kind::Number, "1", Writer::ByHand, "RunPreparation"},
    {"RD Debug", "WR Pattern File", Kind::Text, "", Writer::ByHand, "MPEngineDataPath"},
    {"RD Debug", "WR_DisBegin", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    {"RD Debug", "WR_DisEnd", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    {"RDT", "Do_RDT", Kind::Number, "0", Writer::Page, "MPEngineSession"},
    {"RDT", "TimeOutLimit_QX", Kind::Number, "0", Writer::Page, "MPEngineRdtTemperature"},
    {"RDT", "reDo_RDT", Kind::Number, "0", Writer::ByHand, "MPWorkerRdt"},
    {"RDT", "skip_DRAM", Kind::Number, "0", Writer::ByHand, "MPEngineRdtDram"},
    {"RDT", "start_wait_time", Kind::Number, "15", Writer::ByHand, "MPEngineRdtDram"},
    {"Smart", "Set_CompanyID", Kind::Text, "", Writer::ByHand, "MPEngineInfoBlock"},
    {"Smart_Array", "Smart_FileName", Kind::Text, "", Writer::ByHand, "MPEnginePreformat"},
    {"Special", "Keep_Device_Info", Kind::Number, "0", Writer::ByHand, "MpRecipe"},
    {"Write_Read BurnIn", "Capacity", Kind::Text, "", Writer::Page, "MPWorkerMPCheck"},
    {"Write_Read BurnIn", "Enable", Kind::Number, "0", Writer::Page, "MPWorkerMPCheck"},
    {"Write_Read BurnIn", "Loop", Kind::Number, "1", Writer::Page, "MPWorkerMPCheck"},
    {"Write_Read BurnIn", "Percent", Kind::Text, "", Writer::Page, "MPWorkerMPCheck"},
    {"Write_Read BurnIn", "SC", Kind::Number, "0", Writer::ByHand, "MPEngineDataPath"},
    {"Write_Read BurnIn", "SetCapacity", Kind::Number, "0", Writer::Page, "MPWorkerMPCheck"},
    {"Write_Read BurnIn", "SetPercent", Kind::Number, "0", Writer::Page, "MPWorkerMPCheck"},
    {"Write_Read DDR", "SC", Kind::Number, "0", Writer::ByHand, "MPEngineDevSlpDram"},
};

}  // namespace

std::span<const Key> Catalogue() { return kKeys; }

const Key* Find(std::string_view section, std::string_view key) {
  for (const Key& k : kKeys) {
    if (section == k.section && key == k.key) return &k;
  }
  return nullptr;
}

int Number(const char* section, const char* key) {
  const Key* row = Find(section, key);
  const int fallback = row != nullptr ? std::atoi(row->defaultValue) : 0;
  return ParamInt(section, key, fallback);
}

std::string Text(const char* section, const char* key, uint32_t bufferSize) {
  const Key* row = Find(section, key);
  return ParamString(section, key, row != nullptr ? row->defaultValue : "", bufferSize);
}

}  // namespace recipe
