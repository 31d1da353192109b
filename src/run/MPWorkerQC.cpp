// The quality check of the QC and FQC stations: a finished drive checked without
// reprogramming it, and given the QC mark in its info block. A check that does not
// pass takes the drive's stage marks back (CMPWorker::TakeBackMarksOfFailure).
#include <strings.h>
#include <cstring>
#include <mutex>

#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "run/MPWorker.h"

namespace {

constexpr const char* kSecurityErasePrefix = "BGA_NAND_uSSD";

}  // namespace

bool CMPWorker::DoQC() {
  CMPEngine& e = *m_pEngine;
  BeginOperation();
  SetProgress(5);
  if (TesterMode()) {
    if (!e.OpenTesterSession(4)) return SessionOpenFailed();
  } else if (!e.ReadIdentifyInfo(0, true)) {
    // The identity read stands for the tester session's (whose failure is I_A06),
    // with its fail report.
    e.ReplaceErrorStepLetter('A');
    return FailWithReport();
  }
  SetProgress(10);
  const bool checkGoodMark = recipe::Number("Options", "SkipGoodMarkCheck") == 0;
  if (!e.CheckICVer()) return FailWithOwnCode("I_V01", "IC ver error!!");
  // From the drive's first answer on, a check that does not pass, whatever ends
  // it, leaves no mark a later check takes for a pass: its own QC mark and the
  // MP-OK mark the next check stands on go. A drive that failed here goes to
  // rework, which needs neither.
  e.NoteMarksAtRisk(CMPEngine::kStageMarks);
  // A drive whose earlier station failed and left the marks this check stands on.
  LookUpMarksLeft();
  if (RefusedForMarksLeft(true, false)) return false;
  if (!e.ChkRC(2, true, true, "")) return OperationFailed();
  if (!e.VerifyFirmwareOnFlash()) return OperationFailed();
  if (recipe::Number("Options", "Skip_Check_eFuse") == 0 && !e.CheckEFuseInfo(0, 1, 0, 0)) return OperationFailed();
  if (!e.CheckFlashConfig(4, checkGoodMark, nullptr)) return OperationFailed();
  if (recipe::Number("Options", "Put_Thermal_Sensor") == 1 && !e.CheckThermalSensor()) return OperationFailed();

  {
    std::lock_guard lock(RunLock(kInfoBlockLock));
    uint8_t runInfo[64] = {};
    if (!e.ReadRDTInfo(runInfo)) std::memset(runInfo, 0, sizeof runInfo);
    if (!e.BuildInfoBlock(false, false, runInfo, true)) return OperationFailed();
  }
  SetProgress(15);
  if (!e.CheckInfo(0)) return OperationFailed();
  if (recipe::Number("Options", "DEVSLP_Enable") == 1 && !e.CheckDEVSLP()) return OperationFailed();

  SetProgress(30);
  if (!RunDataPathTest(40, true)) return false;

  Pause(300);
  const std::string ssdSize = recipe::Text("Device Info", "SSD Size", 20);
  if (ssdSize.size() >= 13 && strncasecmp(ssdSize.c_str(), kSecurityErasePrefix, 13) == 0 &&
      recipe::Number("Options", "Skip_SecurityErase_QC") == 0 && recipe::Number("Options", "SkipBuildFAT") != 0) {
    if (!e.DoSecurityErase()) return OperationFailed();
  }

  SetProgress(70);
  const int countMode = recipe::Number("Options", "Save_BadBlock_Log") == 1 ? 0 : 2;
  if (!e.ScanBadBlock(0, countMode, m_pProgress, 15, 0, nullptr, 0)) return OperationFailed();

  SetProgress(95);
  if (!e.WriteInfoBlock(2)) return OperationFailed();
  if (!e.CheckSmartReturnStatus()) return OperationFailed();
  if (recipe::Number("Options", "DoResetSMART") != 0 && !e.DoResetSmart()) return OperationFailed();
  if (!e.StandByImmediate()) return OperationFailed();
  return OperationPassedWith(FormatText("%s Process Total take(sec): %.3f sec.", "QC", OperationSeconds()), false, 1,
                             "Pass");
}
