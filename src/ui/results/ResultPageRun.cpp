/*
 * Carries out one page run from start to end: an engine is made for the slot, the device steps run
 * in a fixed order with progress and failure texts sent to the page, and the engine is destroyed
 * before its report is parsed into the outcome. A failed step ends the device part but not the
 * run, so a report that exists at the given path is still read. "Pass" and position 100 come only
 * after that reading.
 */
#include "ui/results/ResultPageRun.h"

#include <array>
#include <memory>

#include "device/layouts/RdtInfoLayout.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/formats/BbtRecords.h"
#include "engine/formats/BlockInfoRecord.h"
#include "platform/Files.h"

namespace results {

namespace {

// The result may be null, and both callers test it before their first use. The START line is
// written only after the log file names are set.
std::unique_ptr<CMPEngine> PageEngine(const PageRunSetup& setup, int stationCode) {
  MakeRunFolders(setup.rootFolder);
  std::unique_ptr<CMPEngine> e =
      CMPEngine::CreateRunForm(setup.deviceIndex, 10, setup.slotNo, setup.rootFolder, setup.status, 0);
  if (!e) return e;
  e->SetLogFileNames(stationCode);
  e->WriteReport("START", true);
  return e;
}

// Gives false after showing the text, so a step can report its reason and stop in one return
// statement.
bool Fail(const PageRunSetup& setup, const std::string& text) {
  ShowOutcome(setup, text);
  return false;
}

// The device part of the Later Bad Result run; false after a failed step.
bool LaterBadSteps(const PageRunSetup& setup, CMPEngine& e, ResultPageOutcome& out) {
  SetProgress(setup, 5);
  if (!e.CheckICVer()) return Fail(setup, FailText("I_V01", kDetectErrorText));
  SetProgress(setup, 10);
  e.m_SupportedController = 1;
  if (!e.ChkRC(3, false, true, "")) return Fail(setup, EngineFailText(e));
  // When burn-in code is already running, the log readout is the whole job and the scan below is
  // skipped.
  if (e.Drive().running.rdtCodeRunning) {
    SetProgress(setup, 20);
    std::array<uint8_t, bbt::kRecordSize> info{};
    auto record = std::make_unique<BlockInfoRecord>();
    if (!e.CheckRDTResult(false, 0, setup.progress, 70, false, false, info.data(), record.get(), false)) {
      return Fail(setup, EngineFailText(e));
    }
    out.kind = kBurnInForm;
    SetProgress(setup, 90);
    return true;
  }
  SetProgress(setup, 20);
  // Read once, before ISPProgramPRAM can run, so the scan is told the mode the drive was found in.
  const bool romMode = e.Drive().running.romMode != 0;
  if (romMode) {
    SetProgress(setup, 30);
    if (!e.GetSystemInfo()) return Fail(setup, EngineFailText(e));
  } else {
    ShowOutcome(setup, kNotRomModeText);
    if (e.Drive().running.bootMode && !e.ISPProgramPRAM(false, "")) return Fail(setup, EngineFailText(e));
  }
  SetProgress(setup, 40);
  if (!e.ScanBadBlock(false, 0, setup.progress, 50, true, nullptr, romMode)) return Fail(setup, EngineFailText(e));
  out.kind = kScanForm;
  SetProgress(setup, 90);
  return true;
}

}  // namespace

ResultPageOutcome RunLaterBadResult(const PageRunSetup& setup, const std::string& limitText,
                                    const std::string& reportPath) {
  ResultPageOutcome out;
  std::unique_ptr<CMPEngine> e = PageEngine(setup, 6);
  if (!e) {
    ShowOutcome(setup, FailText("Z_x01", "Cannot allocate page memory !"));
    return out;
  }
  e->m_LaterBadPageLimit = limitText;
  out.ok = LaterBadSteps(setup, *e, out);
  e.reset();
  // Also reached after a failed step. The form found in the report replaces the one the steps
  // chose, so a run that stopped early, still at kScanForm, can end as kBurnInForm.
  if (plat::FileExists(reportPath)) {
    out.view.ResetChannels(out.kind == kBurnInForm ? "OBB" : "OB + OLB");
    out.kind = ReadResultReport(reportPath, out.view);
    out.reportRead = true;
  }
  if (out.ok) {
    SetProgress(setup, 100);
    ShowOutcome(setup, "Pass");
  }
  return out;
}

ResultPageOutcome RunRdtResult(const PageRunSetup& setup, const std::string& limitText, const std::string& reportPath,
                               ResultView view) {
  ResultPageOutcome out;
  out.kind = kBurnInForm;
  out.view = std::move(view);
  std::unique_ptr<CMPEngine> e = PageEngine(setup, 2);
  if (!e) {
    ShowOutcome(setup, FailText("Z_x01", "Cannot allocate page memory !"));
    return out;
  }
  e->m_RdtPageLimit = limitText;
  SetProgress(setup, 5);
  std::array<uint8_t, bbt::kRecordSize> info{};
  // The readout fills a whole block-info record (10,256 bytes), not a 64-byte one.
  auto record = std::make_unique<BlockInfoRecord>();
  // The lambda lets a failed step return early while the engine teardown and the report reading
  // below still run.
  out.ok = [&] {
    if (!e->CheckICVer()) return Fail(setup, FailText("I_V01", kDetectErrorText));
    SetProgress(setup, 10);
    if (!e->ChkRC(2, false, true, "")) return Fail(setup, EngineFailText(*e));
    SetProgress(setup, 20);
    if (!e->CheckRDTResult(false, 0, setup.progress, 70, false, false, info.data(), record.get(), false)) {
      return Fail(setup, EngineFailText(*e));
    }
    SetProgress(setup, 90);
    return true;
  }();
  e.reset();
  // Tested whatever out.ok says: a marked record that reached the buffer before the readout failed
  // still yields its ECC.
  if (bbt::HasRdtMagic(info.data())) out.ecc = FormatText("%d", info[rdtinfo::kTlcEcc]);
  if (plat::FileExists(reportPath)) {
    ParseRdtPageReport(reportPath, out.view);
    out.reportRead = true;
  }
  if (out.ok) {
    SetProgress(setup, 100);
    ShowOutcome(setup, "Pass");
  }
  return out;
}

}  // namespace results
