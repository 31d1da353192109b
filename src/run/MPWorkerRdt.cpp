// The burn-in pre-test of the RDT and ReRDT stations: the burn-in image (or the
// MP image) into program RAM, the flash erased with a new bad-block table, the
// burner code, DRAM and bad blocks checked and, when the station does the burn-in
// run itself (Do_RDT), a serial number, the preformat and the image in flash.
#include <cstdlib>

#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "run/MPWorker.h"
#include "run/OperationRules.h"
#include "run/SerialDrawOrder.h"

bool CMPWorker::DoRDT() {
  CMPEngine& e = *m_pEngine;
  const bool polling = recipe::Number("Options", "use_polling") == 1;
  BeginOperation();
  LockVolumeForOperation();

  const bool burnInImage = ToolSettingInt("RDTUseMPBin", 0) != 1;
  const std::string section = GetStationFolderName(m_TestStation);
  const std::string eraseText = TrimText(ParamString(section.c_str(), "EraseType", "", 3));
  bool valid = true;
  uint8_t eraseType = oprules::ParseEraseType(eraseText, valid).value_or(0x11);
  if (!valid) return FailWithOwnCode(oprules::kBadEraseTypeCode, oprules::BadEraseTypeMessage(eraseText, section));
  const bool redo = recipe::Number("RDT", "reDo_RDT") == 1;
  const bool doBurnIn = ParamInt(section.c_str(), "Do_RDT", 0) == 1;
  const bool forceToErase = ParamInt(section.c_str(), "ForceToErase", 0) != 0;
  bool preformatFlag = true;
  bool shortRun = false;
  e.ResetLaterSpecCounter();

  SetProgress(5);
  if (TesterMode() && !e.OpenTesterSession(1)) return SessionOpenFailed();
  // The serial number is drawn once the slot is known to hold a drive (the
  // session, and the controller's answer to the IC version check).
  if (!e.CheckICVer()) return FailWithOwnCode("I_V01", "IC ver error!!");
  if (doBurnIn) {
    CSerialDrawTurn turn(m_pSerialOrder, m_SlotNo);
    std::lock_guard lock(RunLock(kInfoBlockLock));
    if (!e.BuildInfoBlock(true, false, nullptr, false)) return OperationFailed();
  }
  if (!e.ChkRC(3, false, true, "")) return OperationFailed();
  if (e.Drive().running.romMode) ReportLine("ROM mode");
  else if (e.Drive().running.bootMode) ReportLine("Boot mode");
  SetProgress(10);

  auto setCeMapBeforeErase = [&] {
    if (recipe::Number("Options", "SkipCEMapAtEraseALl") != 0) return;
    const uint16_t map = UiCeMap();
    if (map != 0) e.SetDynamicCEMap(map, false);
  };

  if (e.Drive().running.bootMode) {
    if (!e.ISPProgramPRAM(burnInImage, "")) return OperationFailed();
    if (e.Drive().systemInfo.eraseFlag) eraseType = 5;
    if (forceToErase) eraseType = 9;
    setCeMapBeforeErase();
    if (!e.EraseAllBlock(eraseType, 1, m_pProgress, 10, polling)) return OperationFailed();
    preformatFlag = false;
  }
  if (!e.CheckFlashConfig(1, false, nullptr)) return OperationFailed();
  SetProgress(20);

  if (e.Drive().running.romMode) {
    if (!e.ForceToBootCode()) return OperationFailed();
    if (!e.ChkRC(0, false, true, "")) return OperationFailed();
    if (!e.ISPProgramPRAM(burnInImage, "")) return OperationFailed();
    if (e.Drive().systemInfo.eraseFlag) eraseType = 0x11;
    else if (doBurnIn) eraseType = 1;
    if (forceToErase) eraseType = 9;
    if (eraseType == 9) preformatFlag = false;
    setCeMapBeforeErase();
    if (!e.EraseAllBlock(eraseType, 1, m_pProgress, 10, polling)) return OperationFailed();
    if (TesterMode()) {
      if (!e.ResetTesterAndCard(true, 0, m_DevSlpControl != 0)) {
        e.ReplaceErrorStepLetter('I');
        return OperationFailed();
      }
      if (!e.ChkRC(0, false, true, "")) return OperationFailed();
      if (!e.ISPProgramPRAM(burnInImage, "")) return OperationFailed();
    } else {
      if (!e.ForceToBootCode()) return OperationFailed();
      if (!e.ISPProgramPRAM(burnInImage, "")) return OperationFailed();
    }
  }

  if (!e.ChkRC(1, false, true, "")) return OperationFailed();
  SetProgress(35);
  if (!e.SDRWriteReadTest(m_pProgress, 15, 0)) return OperationFailed();

  if (ParamInt(section.c_str(), "SkipScanBad", 0) == 0) {
    const uint16_t map = UiCeMap();
    if (map != 0) e.SetDynamicCEMap(map, false);
    BlockInfoRecord record;
    const bool scanned = e.ScanBadBlock(1, 0, m_pProgress, 15, 0, &record, 0);
    WriteBlockInfoToFile(record);
    if (!scanned) return OperationFailed();
  }

  // The capacity is checked before the burn-in firmware goes into flash: a drive
  // that fails it must not start a burn-in on the rack.
  const std::string capacity = TrimText(ToolSettingString("Capacity", "", 40));
  if (recipe::Number("Options", "AutoCapacity_Enable") == 0 && !capacity.empty() && capacity != "default") {
    const uint32_t gigabytes = static_cast<uint32_t>(std::strtoul(capacity.c_str(), nullptr, 10));
    const uint32_t perCe =
        static_cast<uint32_t>(std::atoi(recipe::Text("Flash Info", "Flh_SingleCE_Capacity", 40).c_str()));
    if (!oprules::RdtCapacityFits(gigabytes, static_cast<uint32_t>(e.Drive().ceCount), perCe))
      return FailWithOwnCode("M_T54", "Capacity is not match!!");
  }

  if (doBurnIn) {
    if (!e.DoPreFormat(false, m_pProgress, 5, preformatFlag, polling)) return OperationFailed();
    shortRun = ToolSettingInt("Short", 0) == 1;
    if (!e.ISPProgramFlash(true, shortRun, "")) return OperationFailed();
  }

  SetProgress(95);
  const double seconds = OperationSeconds();
  std::string take;
  if (!doBurnIn) take = FormatText("Check Component Process Total take(sec): %.3f sec.", seconds);
  else if (redo) take = FormatText("reRDT PreTest OK, Total take(sec): %.3f sec.", seconds);
  else take = FormatText("RDT PreTest OK, Total take(sec): %.3f sec.", seconds);
  return OperationPassedWith(take, false, 1, doBurnIn && shortRun ? oprules::kShortPassText : "Pass");
}
