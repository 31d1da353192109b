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
#include "run/RdtRecipe.h"
#include "run/SerialDrawOrder.h"

// What the pre-test learns of the drive as it goes.
struct RdtPass {
  uint8_t eraseType = 0x11;   // the erase type of the next erase
  bool preformatFlag = true;  // the preformat's burn-in form
};

bool CMPWorker::DoRDT() {
  CMPEngine& e = *m_pEngine;
  BeginOperation();
  LockVolumeForOperation();
  const RdtRecipe recipe = ReadRdtStationRecipe(m_TestStation);
  RdtPass pass;
  bool valid = true;
  pass.eraseType = oprules::ParseEraseType(recipe.eraseText, valid).value_or(0x11);
  if (!valid)
    return FailWithOwnCode(oprules::kBadEraseTypeCode, oprules::BadEraseTypeMessage(recipe.eraseText, recipe.section));
  e.ResetLaterSpecCounter();

  if (!RdtBringUp(recipe)) return false;
  if (e.Drive().running.bootMode && !RdtEraseBootedDrive(recipe, pass)) return false;
  if (!e.CheckFlashConfig(1, false, nullptr)) return OperationFailed();
  SetProgress(20);
  if (e.Drive().running.romMode && !RdtFromRunningCode(recipe, pass)) return false;
  if (!RdtCheckFlash(recipe)) return false;
  // The capacity is checked before the burn-in firmware goes into flash: a drive
  // that fails it must not start a burn-in on the rack.
  if (!RdtCapacityFits(recipe)) return FailWithOwnCode("M_T54", "Capacity is not match!!");
  if (recipe.doBurnIn) {
    if (!e.DoPreFormat(false, m_pProgress, 5, pass.preformatFlag, recipe.polling)) return OperationFailed();
    // From here the drive may hold burn-in firmware, which burns in at its next
    // start: a pre-test that does not pass erases it again.
    e.NoteBurnInFirmwareAtRisk();
    if (!e.ISPProgramFlash(true, recipe.shortRun, "")) return OperationFailed();
  }

  SetProgress(95);
  const double seconds = OperationSeconds();
  std::string take;
  if (!recipe.doBurnIn) take = FormatText("Check Component Process Total take(sec): %.3f sec.", seconds);
  else if (recipe.redo) take = FormatText("reRDT PreTest OK, Total take(sec): %.3f sec.", seconds);
  else take = FormatText("RDT PreTest OK, Total take(sec): %.3f sec.", seconds);
  const bool shortPass = recipe.doBurnIn && recipe.shortRun;
  return OperationPassedWith(take, false, 1, shortPass ? oprules::kShortPassText : "Pass");
}

// The session, the controller's answer, the running-code check and the info
// block of a station that runs the burn-in itself (the serial number is drawn
// once the slot is known to hold a drive the station takes).
bool CMPWorker::RdtBringUp(const RdtRecipe& recipe) {
  CMPEngine& e = *m_pEngine;
  SetProgress(5);
  if (TesterMode() && !e.OpenTesterSession(1)) return SessionOpenFailed();
  if (!e.CheckICVer()) return FailWithOwnCode("I_V01", "IC ver error!!");
  LookUpMarksLeft();
  // A drive the running-code check refuses has nothing written to it: it uses no
  // serial number up.
  if (!e.ChkRC(3, false, true, "")) return OperationFailed();
  if (e.Drive().running.romMode) ReportLine("ROM mode");
  else if (e.Drive().running.bootMode) ReportLine("Boot mode");
  if (recipe.doBurnIn) {
    CSerialDrawTurn turn(m_pSerialOrder, m_SlotNo);
    std::lock_guard lock(RunLock(kInfoBlockLock));
    if (!e.BuildInfoBlock(true, false, nullptr, false)) return OperationFailed();
  }
  SetProgress(10);
  return true;
}

void CMPWorker::RdtSetCeMapBeforeErase(const RdtRecipe& recipe) {
  if (!recipe.ceMapAtErase) return;
  const uint16_t map = UiCeMap();
  if (map != 0) m_pEngine->SetDynamicCEMap(map, false);
}

// A drive on its boot code: the image into program RAM and the flash erased.
bool CMPWorker::RdtEraseBootedDrive(const RdtRecipe& recipe, RdtPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (!e.ISPProgramPRAM(recipe.burnInImage, "")) return OperationFailed();
  if (e.Drive().systemInfo.eraseFlag) pass.eraseType = 5;
  if (recipe.forceToErase) pass.eraseType = 9;
  RdtSetCeMapBeforeErase(recipe);
  if (!e.EraseAllBlock(pass.eraseType, 1, m_pProgress, 10, recipe.polling)) return OperationFailed();
  pass.preformatFlag = false;
  return true;
}

// A drive on its own code: forced back to its boot code, the image into program
// RAM, the flash erased, and the drive restarted into the image.
bool CMPWorker::RdtFromRunningCode(const RdtRecipe& recipe, RdtPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (!e.ForceToBootCode()) return OperationFailed();
  if (!e.ChkRC(0, false, true, "")) return OperationFailed();
  if (!e.ISPProgramPRAM(recipe.burnInImage, "")) return OperationFailed();
  if (e.Drive().systemInfo.eraseFlag) pass.eraseType = 0x11;
  else if (recipe.doBurnIn) pass.eraseType = 1;
  if (recipe.forceToErase) pass.eraseType = 9;
  if (pass.eraseType == 9) pass.preformatFlag = false;
  RdtSetCeMapBeforeErase(recipe);
  if (!e.EraseAllBlock(pass.eraseType, 1, m_pProgress, 10, recipe.polling)) return OperationFailed();
  if (TesterMode()) {
    if (!e.ResetTesterAndCard(true, 0, m_DevSlpControl != 0)) {
      e.ReplaceErrorStepLetter('I');
      return OperationFailed();
    }
    if (!e.ChkRC(0, false, true, "")) return OperationFailed();
  } else if (!e.ForceToBootCode()) {
    return OperationFailed();
  }
  if (!e.ISPProgramPRAM(recipe.burnInImage, "")) return OperationFailed();
  return true;
}

// The downloaded code, the DRAM (write-read test) and the bad-block scan.
bool CMPWorker::RdtCheckFlash(const RdtRecipe& recipe) {
  CMPEngine& e = *m_pEngine;
  if (!e.ChkRC(1, false, true, "")) return OperationFailed();
  SetProgress(35);
  if (!e.SDRWriteReadTest(m_pProgress, 15, 0)) return OperationFailed();
  if (!recipe.scanBad) return true;
  const uint16_t map = UiCeMap();
  if (map != 0) e.SetDynamicCEMap(map, false);
  BlockInfoRecord record;
  const bool scanned = e.ScanBadBlock(1, 0, m_pProgress, 15, 0, &record, 0);
  WriteBlockInfoToFile(record);
  if (!scanned) return OperationFailed();
  return true;
}

bool CMPWorker::RdtCapacityFits(const RdtRecipe& recipe) const {
  if (recipe.autoCapacity || recipe.capacity.empty() || recipe.capacity == "default") return true;
  const uint32_t gigabytes = static_cast<uint32_t>(std::strtoul(recipe.capacity.c_str(), nullptr, 10));
  return oprules::RdtCapacityFits(gigabytes, static_cast<uint32_t>(m_pEngine->Drive().ceCount),
                                  recipe.singleCeCapacity);
}
