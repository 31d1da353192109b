// The MP operation of the MP, ReMP and EraseMP stations: one drive from whatever
// code it runs to a finished drive (firmware in flash, bad-block table, serial
// number and info block, preformat), then the checks of what the firmware made
// of it.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "device/ByteOrder.h"
#include "device/StationHelpers.h"
#include "device/layouts/RdtInfoLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "run/MPWorker.h"
#include "run/MpRecipe.h"
#include "run/OperationRules.h"

namespace {

// The burner version as the timing-window scan's switch compares it: the
// version text's first and third characters as "%c.%c", a character the text
// lacks ending the text there.
std::string BurnerVersionText(const std::string& version) {
  std::string text;
  if (version.empty()) return text;
  text += version[0];
  text += '.';
  if (version.size() >= 3) text += version[2];
  return text;
}

}  // namespace

// What the MP operation learns of the drive as it goes; kept over the rounds of
// an endless run.
struct MpPass {
  uint16_t uiCeMap = 0;   // the operator's CE map ([Options] CHCEMap)
  uint16_t runCeMap = 0;  // the CE map of the drive's burn-in record
  bool runCeMapValid = false;
  bool judgeBurnIn = false;              // the burn-in result is read and judged on this drive
  bool burnInChecked = false;            // the burn-in result was judged (or its check skipped)
  bool preformatFlag = true;             // the preformat's burn-in form
  uint8_t runInfo[rdtinfo::kSize] = {};  // the drive's burn-in info record
  bool serialDrawn = false;              // the drive has its serial number (MpDrawSerial)
  BlockInfoRecord record;
};

bool CMPWorker::DoMP() {
  CMPEngine& e = *m_pEngine;
  const MpRecipe recipe = ReadMpRecipe(m_TestStation);
  BeginOperation();
  e.ResetLaterSpecCounter();

  MpPass pass;
  pass.uiCeMap = UiCeMap();
  if (pass.uiCeMap != 0) ReportLine(FormatText("UI CHCE Map : %X", pass.uiCeMap));

  SetProgress(5);
  LockVolumeForOperation();
  if (TesterMode() && !e.OpenTesterSession(1)) return SessionOpenFailed();
  // The serial number is drawn once the slot is known to hold a drive the station
  // takes, before the first write to it (MpDrawSerial): a tester board's session
  // found one, the controller answered the IC version check (all a bridge can tell
  // of its drive), and the drive passed the checks that read it only. An empty
  // socket or bridge uses none up, nor does a drive refused before anything was
  // written to it: its records do not name a number it never carried.
  if (!e.CheckICVer()) return FailWithOwnCode("I_V01", "IC ver error!!");
  // A rework station's drive may carry the stage marks of its earlier pass; from
  // the drive's first answer on, a failure here takes them back, whatever step
  // failed.
  if (m_TestStation == kStationReMP || m_TestStation == kStationEraseMP) e.NoteMarksAtRisk(CMPEngine::kStageMarks);
  SetProgress(5);

  for (;;) {
    if (!MpPreCheck(recipe, pass)) return false;
    if (!MpBringUp(recipe, pass)) return false;
    if (!MpDrawSerial(pass)) return false;
    if (!MpBuildDrive(recipe, pass)) return false;
    if (!e.ISPProgramFlash(false, recipe.shortRun, "")) return OperationFailed();
    if (recipe.shortRun) {
      if (!MpEndless()) break;
      continue;
    }
    if (!MpRestartOnFirmware()) return false;
    if (!CheckFinishedDrive(pass.record, pass.burnInChecked)) return false;
    if (!MpEndless()) {
      ReportMpPass(false);
      return true;
    }
    if (m_Stop.IsRequested()) return OperationStopped();
  }
  ReportMpPass(true);
  return true;
}

// What the station checks before it writes anything to the drive: the code it
// runs, Keep_Device_Info's need of its normal code, and (as the station asks) the
// burn-in result's pre-check of whether the drive is at this place in the line.
bool CMPWorker::MpPreCheck(const MpRecipe& recipe, MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (!e.ChkRC(3, false, true, "")) return OperationFailed();
  if (e.Drive().running.romMode) ReportLine("ROM mode");
  else if (e.Drive().running.bootMode) ReportLine("Boot mode");
  if (recipe.keepDeviceInfo && !e.Drive().running.romMode)
    return FailWithOwnCode("S_T20", "Keep_Device_Info must running on Normal Code.");
  // A drive that still runs its burn-in firmware comes from the burn-in, whose
  // verdict nothing on the drive keeps but its logs: a station that makes it has
  // those judged as MP judges them, whatever its Check_RDT_Table says, so that a
  // drive whose burn-in failed or has not ended is never made good. Only
  // Skip_Check_SelfBurnIn_Log (the burn-in counted as checked unjudged) waives it.
  pass.judgeBurnIn = recipe.checkRdtTable || (e.Drive().running.rdtCodeRunning && !recipe.skipSelfBurnInLogCheck);
  // A burn-in the station judges stands on the burn-in firmware: an earlier
  // station that failed and left it has no burn-in to judge.
  LookUpMarksLeft();
  if (pass.judgeBurnIn && RefusedForMarksLeft(false, true)) return false;
  if (recipe.checkRdtTable && !e.CheckRDTResult(recipe.saveRdtLog, 0, m_pProgress, 0, 0, 1, nullptr, nullptr, 0))
    return OperationFailed();
  return true;
}

// The drive's serial number, drawn once (the rounds of an endless run keep it)
// before the first write to the drive. A drive whose burn-in judgement gave it the
// serial of its burn-in log (GetSN_From_SelfBNLog) keeps that one and draws none.
bool CMPWorker::MpDrawSerial(MpPass& pass) {
  if (pass.serialDrawn) return true;
  if (m_pEngine->Drive().serialNumber.empty() && !DrawSerialForMP()) return false;
  pass.serialDrawn = true;
  return true;
}

// The drive, past its pre-check, from whatever code it runs to an erased flash
// with the MP firmware in program RAM: a drive in boot mode is downloaded, scanned
// and erased at once; a drive on its own code (ROM mode) has its burn-in result
// judged, then is forced back to its boot code and goes the same way.
bool CMPWorker::MpBringUp(const MpRecipe& recipe, MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  const bool bootedThroughIsp = e.Drive().running.bootMode;
  if (bootedThroughIsp && (!MpDrawSerial(pass) || !MpFromBootCode(recipe, pass))) return false;

  if (!e.CheckFlashConfig(1, 0, pass.runInfo)) return OperationFailed();
  MpReadBurnInRecord(pass);
  if (e.Drive().running.romMode && !e.Drive().running.rdtCodeRunning) pass.runCeMapValid = false;
  const uint16_t recordMap = byteorder::GetLe16(pass.runInfo + rdtinfo::kCeMap);
  if (recordMap != 0) {
    e.AdoptCeMap(recordMap);
    pass.runCeMap = recordMap;
    pass.runCeMapValid = true;
  }
  ReportLine(FormatText("Run info CE map=%x", recordMap));
  SetProgress(10);

  if (bootedThroughIsp && !MpEraseBootedDrive(recipe, pass)) return false;
  if (e.Drive().running.romMode) return MpFromRunningCode(recipe, pass);
  MpApplyCeMapRule(recipe, pass);
  return true;
}

// The flash check leaves a drive on its burn-in firmware without its burn-in
// record: the burn-in readout fills it when the burn-in is judged. Where it is not
// (Skip_Check_SelfBurnIn_Log) the record is read from the table area, as the other
// paths do, so that the info block carries the record every path puts there and
// QC expects.
void CMPWorker::MpReadBurnInRecord(MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (!e.Drive().running.rdtCodeRunning || pass.judgeBurnIn) return;
  ReportLine("Read RDT Info from BBT");
  if (!e.ReadRDTInfo(pass.runInfo)) {
    ReportLine("Reset Temperature log 64 bytes");
    std::memset(pass.runInfo, 0, sizeof pass.runInfo);
  }
}

// A drive in boot mode: the MP firmware to program RAM, the CE map of its burn-in
// record, the timing-window scan and the eFuse check.
bool CMPWorker::MpFromBootCode(const MpRecipe& recipe, MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (!e.ISPProgramPRAM(recipe.preTest, "")) return OperationFailed();
  if (e.ReadRDTInfo(pass.runInfo)) {
    e.AdoptCeMap(byteorder::GetLe16(pass.runInfo + rdtinfo::kCeMap));
    if (e.Drive().ceMap != 0) {
      pass.runCeMap = e.Drive().ceMap;
      pass.runCeMapValid = true;
      ReportLine(FormatText("Run Info CHCE Map : %X", pass.runCeMap));
    }
  } else {
    std::memset(pass.runInfo, 0, sizeof pass.runInfo);
    e.AdoptCeMap(0);
  }
  if (pass.uiCeMap != 0) {
    if (pass.runCeMap != 0 && pass.runCeMapValid) {
      e.AdoptCeMap(pass.runCeMap);
      e.SetDynamicCEMap(0, true);
    } else {
      e.SetDynamicCEMap(pass.uiCeMap, pass.runCeMapValid);
    }
  }
  if (!MpTimingWindowScan(recipe, false)) return OperationFailed();
  if (recipe.checkEFuse && !e.CheckEFuseInfo(0, 0, 0, 0)) return OperationFailed();
  pass.preformatFlag = false;
  return true;
}

// The boot-mode drive's SDR test and erase, once its flash configuration is known.
bool CMPWorker::MpEraseBootedDrive(const MpRecipe& recipe, MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (!recipe.skipSdrTest && !e.SDRWriteReadTest(m_pProgress, 10, 0)) return OperationFailed();
  uint8_t eraseType = 0x11;
  if (e.Drive().systemInfo.eraseFlag) eraseType = 5;
  if (recipe.forceErase) eraseType = 9;
  if (!MpOverrideEraseType(recipe, eraseType)) return FailWithReport();
  MpApplyCeMapRule(recipe, pass);
  MpReadUniqueIds();
  if (!e.EraseAllBlock(eraseType, 1, m_pProgress, 2, recipe.polling)) return OperationFailed();
  return true;
}

// A drive on its own code: the stage marks of its earlier pass cleared, its
// burn-in result judged (as the station asks, and on the burn-in firmware unless
// waived), then back to its boot code, the MP firmware to program RAM, the
// timing-window scan, the eFuse and SDR checks and the erase.
bool CMPWorker::MpFromRunningCode(const MpRecipe& recipe, MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (!e.Drive().running.rdtCodeRunning) {
    if (!e.ReadInfoPage()) return OperationFailed();
    // The drive is made anew from here: the marks of its earlier pass go before
    // any step that can fail (ReadInfoPage keeps what the new block carries on).
    e.NoteMarksAtRisk(CMPEngine::kStageMarks);
    if (!e.ClearGoodCardMarks(CMPEngine::kStageMarks)) return OperationFailed();
  }
  if (pass.judgeBurnIn) {
    pass.record.Clear();
    const bool judged =
        e.CheckRDTResult(recipe.saveRdtLog, 0, m_pProgress, 5, recipe.dramOnly, 0, pass.runInfo, &pass.record, 1);
    WriteBlockInfoToFile(pass.record);
    if (!judged) return OperationFailed();
    pass.burnInChecked = true;
    pass.runCeMapValid = false;
    if (e.Drive().ceMap != 0) {
      pass.runCeMap = e.Drive().ceMap;
      pass.runCeMapValid = true;
      ReportLine(FormatText("Run Info CHCE Map : %X", pass.runCeMap));
    }
  } else if (recipe.skipSelfBurnInLogCheck) {
    pass.burnInChecked = true;
  }
  if (!MpDrawSerial(pass)) return false;
  if (!e.ForceToBootCode()) return OperationFailed();
  if (!e.ChkRC(0, false, true, "")) return OperationFailed();
  if (!e.ISPProgramPRAM(recipe.preTest, "")) return OperationFailed();
  MpApplyCeMapRule(recipe, pass);
  if (!MpTimingWindowScan(recipe, true)) return OperationFailed();
  if (recipe.checkEFuse && !e.CheckEFuseInfo(0, 0, 0, 0)) return OperationFailed();
  if (!e.SDRWriteReadTest(m_pProgress, 10, 0)) return OperationFailed();
  uint8_t eraseType = 0x11;
  if (recipe.checkRdtTable || recipe.preTest) eraseType = 1;
  if (recipe.forceErase) eraseType = 9;
  if (!MpOverrideEraseType(recipe, eraseType)) return FailWithReport();
  if (eraseType == 9) pass.preformatFlag = false;
  MpApplyCeMapRule(recipe, pass);
  MpReadUniqueIds();
  if (!e.EraseAllBlock(eraseType, 1, m_pProgress, 10, recipe.polling)) return OperationFailed();
  return true;
}

// The bad-block scan, the info block and the preformat.
bool CMPWorker::MpBuildDrive(const MpRecipe& recipe, MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  SetProgress(45);
  pass.record.Clear();
  const bool scanned = e.ScanBadBlock(1, 0, m_pProgress, 10, 0, &pass.record, 0);
  WriteBlockInfoToFile(pass.record);
  if (!scanned) return OperationFailed();
  {
    std::lock_guard lock(RunLock(kInfoBlockLock));
    if (!e.BuildInfoBlock(false, recipe.keepDeviceInfo, pass.runInfo, true)) return OperationFailed();
  }
  if (!e.DoPreFormat(true, m_pProgress, 10, pass.preformatFlag, recipe.polling)) return OperationFailed();
  return true;
}

// The drive restarted on the firmware just programmed (an endless run jumps to
// the boot code instead), then its device status and info checked.
bool CMPWorker::MpRestartOnFirmware() {
  CMPEngine& e = *m_pEngine;
  if (MpEndless()) {
    if (!e.JumpToBootCode()) return FailWithReport();
    Pause(1000);
  } else if (TesterMode() && !e.ResetTesterAndCard(true, 0, m_DevSlpControl != 0)) {
    e.ReplaceErrorStepLetter('I');
    return OperationFailed();
  }
  if (!e.PollingDeviceStatus(20)) return OperationFailed();
  if (!e.CheckInfo(0)) return OperationFailed();
  SetProgress(85);
  return true;
}

// The CE map rule: the run's map when it is valid, else the operator's.
void CMPWorker::MpApplyCeMapRule(const MpRecipe& recipe, const MpPass& pass) {
  CMPEngine& e = *m_pEngine;
  if (pass.uiCeMap == 0 && !recipe.dynamicCe) return;
  bool set;
  if (pass.runCeMap != 0 && pass.runCeMapValid) {
    e.AdoptCeMap(pass.runCeMap);
    set = e.SetDynamicCEMap(0, true);
  } else {
    set = e.SetDynamicCEMap(pass.uiCeMap, pass.runCeMapValid);
  }
  if (!set) ReportLine("Set CE bitmap fail.");
}

void CMPWorker::MpReadUniqueIds() {
  CMPEngine& e = *m_pEngine;
  if (!e.Drive().systemInfo.interfaceB && !e.Drive().systemInfo.interfaceD) return;
  if (!e.ReadAllFlashUniqueID()) ReportLine("Read UID fail");
}

// The station's EraseType over the flow's own erase type: false (with the code
// set) when the text is not a type.
bool CMPWorker::MpOverrideEraseType(const MpRecipe& recipe, uint8_t& type) {
  CMPEngine& e = *m_pEngine;
  const std::string& text = recipe.eraseType;
  if (text.empty() || text == "0") return true;
  bool valid = true;
  const auto parsed = oprules::ParseEraseType(text, valid);
  if (!valid || !parsed) {
    e.SetError(oprules::kBadEraseTypeCode, oprules::BadEraseTypeMessage(text, recipe.section));
    return false;
  }
  type = *parsed;
  ReportLine(FormatText("Set Erase Type : %02x", type));
  return true;
}

// The timing-window scan, when the settings or the burner's version ask for it,
// and the drive brought back to the downloaded code afterwards. A drive that
// still holds firmware in its flash (`flashHoldsFirmware`) restarts on it after
// the tester's card reset, so it is forced to its boot code again as well.
bool CMPWorker::MpTimingWindowScan(const MpRecipe& recipe, bool flashHoldsFirmware) {
  CMPEngine& e = *m_pEngine;
  if (recipe.skipScanWindow) return true;
  const std::string version = BurnerVersionText(e.Drive().running.burnerCodeVersion);
  if (std::strcmp(version.c_str(), "0.6") < 0 && !recipe.doScanWindow) return true;
  if (!e.Scan_Flash_SDLL()) return false;
  if (TesterMode()) {
    if (!e.ResetTesterAndCard(true, 0, m_DevSlpControl != 0)) {
      e.ReplaceErrorStepLetter('I');
      return false;
    }
    if (flashHoldsFirmware && !e.ForceToBootCode()) return false;
  } else if (!e.ForceToBootCode()) {
    return false;
  }
  return e.ChkRC(0, false, true, "") && e.ISPProgramPRAM(recipe.preTest, "");
}

// [RD Debug] TestInFinity, read at each round's end.
bool CMPWorker::MpEndless() const { return recipe::Number("RD Debug", "TestInFinity") != 0; }
