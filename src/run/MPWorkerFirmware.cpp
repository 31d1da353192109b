// The 0MB check and the two firmware updates.
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "run/MPWorker.h"

// A drive on its boot code: the MP firmware into program RAM and its DRAM tested.
bool CMPWorker::Do0MBCheck() {
  CMPEngine& e = *m_pEngine;
  BeginOperation();
  SetProgress(5);
  if (!e.OpenTesterSession(1)) return SessionOpenFailed();
  SetProgress(10);
  if (!e.ChkRC(0, false, true, "")) return OperationFailed();
  SetProgress(50);
  if (!e.ISPProgramPRAM(false, "")) return OperationFailed();
  SetProgress(60);
  if (!e.SDRWriteReadTest(m_pProgress, 30, 0)) return OperationFailed();
  SetProgress(95);
  return OperationPassed(FormatText("0MB Check Process Total take(sec): %.3f sec.", OperationSeconds()));
}

// A drive on its flash code: the MP firmware sent with DOWNLOAD MICROCODE.
bool CMPWorker::DoUpdateFW() {
  CMPEngine& e = *m_pEngine;
  BeginOperation();
  SetProgress(5);
  if (TesterMode() && !e.OpenTesterSession(1)) return SessionOpenFailed();
  SetProgress(50);
  if (!e.ChkRC(2, false, true, "")) return OperationFailed();
  SetProgress(60);
  if (!e.ISPMicroCode()) return OperationFailed();
  SetProgress(90);
  return OperationPassed(FormatText("Upgrade  Firmware Total take(sec): %.3f sec.", OperationSeconds()));
}

// The firmware replaced through the boot code: the MP image into program RAM,
// the card and info block checked, the ISP code erased and the run code written.
bool CMPWorker::DoUpdateFWByISP() {
  CMPEngine& e = *m_pEngine;
  BeginOperation();
  SetProgress(5);
  LockVolumeForOperation();
  if (TesterMode() && !e.OpenTesterSession(1)) return SessionOpenFailed();
  SetProgress(10);
  if (!e.CheckICVer()) return FailWithOwnCode("I_V01", "IC ver error!!");
  if (!e.ChkRC(4, false, true, "")) {
    e.SetError("I_B67", "[ChkRC]Not Running on Flash Code now");
    return OperationFailed();
  }
  // Burn-in firmware is not replaced by this path. The refusal carries the
  // running-code check's code for a drive not on its flash code, so that the slot
  // and the run files show why.
  if (e.Drive().running.rdtCodeRunning) {
    e.SetError("I_B67", "[ChkRC]Not Running on Flash Code now");
    return FailWithReport();
  }
  SetProgress(20);
  if (e.Drive().running.romMode) {
    if (!e.ForceToBootCode()) return OperationFailed();
    if (!e.ChkRC(0, false, true, "")) return OperationFailed();
  }
  if (!e.ISPProgramPRAM(false, "")) return OperationFailed();
  SetProgress(40);
  ReportLine("Check Card info");
  if (!e.GetCardInfomation(false, false, true, false)) return OperationFailed();
  ReportLine("Check Info Block");
  if (!e.UpdateInfoCode()) return OperationFailed();
  ReportLine("Do Erase ISP Code");
  if (!e.DoEraseISPCode()) return OperationFailed();
  SetProgress(70);
  ReportLine("Do Write Run Code");
  if (!e.ISPProgramFlash(false, true, "")) return OperationFailed();
  SetProgress(90);
  return OperationPassedWith(FormatText("Upgrade  Firmware Total take(sec): %.3f sec.", OperationSeconds()), true, 1,
                             "Pass");
}
