// The run worker: construction, Run with its standard single and loop paths, the
// dispatch to the station operation, and the operation convention.
#include "run/MPWorker.h"
#include "run/LostRecordNotice.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "device/DriveCommand.h"
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/ProgressTarget.h"
#include "engine/RecipeKeys.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "run/RunFileNames.h"
#include "run/RunState.h"
#include "run/SerialDrawOrder.h"

namespace {

constexpr uint32_t kStartDelayMs = 3000;
constexpr uint32_t kLoopDetectPauseMs = 200;

// The run locks of a worker made without the page's array.
RunLockArray& FallbackLocks() {
  static RunLockArray locks;
  return locks;
}

std::string StartTimeText(const plat::CalendarTime& t) {
  return FormatText("%04d/%02d/%02d_%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

CMPWorker::CMPWorker(const WorkerSetup& setup)
    : m_pLocks(setup.locks ? setup.locks : &FallbackLocks()),
      m_pSerialOrder(setup.serialOrder),
      m_pStatusBox(setup.statusBox),
      m_pProgress(setup.progress),
      m_CountControls(setup.countControls),
      m_LogFolder(setup.logFolder),
      m_pErrorCodeOut(setup.errorCodeOut),
      m_pLoopCheck(setup.loopCheck),
      m_ElapsedOwner(setup.elapsedOwner),
      m_SlotNo(setup.slotNo),
      m_RunMode(setup.runMode),
      m_Port(setup.port),
      m_PortCode(setup.portCode),
      m_pRunState(setup.runState),
      m_pElapsedOut(setup.elapsedOut),
      m_Stop(setup.stop),
      m_BlockInfoFolder(BlockInfoFolder()),
      m_pOutcomeOut(setup.outcome) {
  m_SlotText = FormatText("%d", m_SlotNo);
  m_ToolVersion = FormatText("V%d.%02x%s", 2, 0x05, "");
  m_TextBuffer = TrimText(recipe::Text("Device Info", "ControllerType", 21));
  m_SupportedController = m_TextBuffer.size() >= 6 && strncasecmp(m_TextBuffer.c_str(), "QX7310", 6) == 0 ? 1 : 0;
  m_DevSlpControl = recipe::Number("Options", "DEVSLP_Control") == 1 ? 1 : 0;
  m_Station = setup.station ? *setup.station : ReadStationSetting();
  m_TestStation = m_Station.number;
}

CMPWorker::~CMPWorker() = default;

void CMPWorker::Run(int /*threadArg*/) {
  // The slot's waits and its drive's time run on the slot's own timeline.
  plat::TimelineScope timeline(m_SlotNo);
  if (m_pSerialOrder) m_pSerialOrder->Started(m_SlotNo);
  // A stop during the start: the slot's test never began.
  const bool started = Pause(kStartDelayMs);
  m_StopIfFail = recipe::Number("RD Debug", "StopIfFail") == 1;
  if (!started) {
    ReportNotRun();
  } else {
    switch (m_RunMode) {
      case 6: RunOneDetect(); break;
      case 7: RunRemovalThenInsertion(); break;
      case 8: RunSerialScan(); break;
      case 9: RunRemovalMark(); break;
      case 1:
      case 4:
      case 10: RunStandardPath(); break;
      default: RunWithoutOperation(); break;
    }
  }
  m_pEngine.reset();
  if (m_pSerialOrder) m_pSerialOrder->Leave(m_SlotNo);
  delete this;
}

void CMPWorker::Release() {
  if (m_pSerialOrder) m_pSerialOrder->Leave(m_SlotNo);
  ReportNotRun();
  delete this;
}

// The slot's test never began: idle, "Not run", the not-run code.
void CMPWorker::ReportNotRun() {
  Conclude(SlotOutcome::Idle(kNotRunCode, "Not run"));
  Publish();
}

// A run mode that selects no operation for any station (the legacy page's Bad
// Block run, mode 11): the slot is shown idle and keeps the code of a slot that
// was not run, so the page counts it nowhere.
void CMPWorker::RunWithoutOperation() {
  Conclude(SlotOutcome::Idle(kNotRunCode, ""));
  Publish();
}

// ---------------------------------------------------------------------------
// Standard path
// ---------------------------------------------------------------------------

void CMPWorker::RunStandardPath() {
  m_Status = -1;
  m_OnlyDoISP = recipe::Number("Options", "OnlyDoISP") != 0;
  if (LoopTicked()) RunLoopPath();
  else RunSinglePath();
}

bool CMPWorker::LoopTicked() const { return m_pLoopCheck && m_pLoopCheck->load(std::memory_order_acquire); }

void CMPWorker::RunSinglePath() {
  m_pEngine = MakeEngine(m_ElapsedOwner);
  if (m_Stop.IsRequested()) {
    ReportNotRun();
    m_pEngine.reset();
    return;
  }
  bool passed = false;
  bool stopped = false;
  if (m_pEngine) {
    ReportStatus({2, "Testing", ""});
    StartTest();
    passed = Dispatch();
    ConcludeUnreported(passed);
    // A stop that came while the operation ran may have cut any of its steps
    // short: an outcome reached after it is the stop's. An outcome settled before
    // the stop (its failure or pass already reported) stands, and a slot found
    // without a drive stays idle.
    stopped = m_Stop.IsRequested() && m_Outcome.tested && !m_SettledBeforeStop;
    if (stopped && !m_Outcome.Stopped()) OperationStopped();
    stopped = stopped || m_Outcome.Stopped();
    passed = ConfirmRecords(m_Outcome.Passed());
  } else {
    StartTest();
    FailWithoutEngine();
  }

  if (!passed) {
    if (!stopped) NoteEngineStatus();
    if (m_StopIfFail && !stopped) g_bStopAll = 1;
  }
  EndTest();
  // The marks go back before the test's records are written: what stayed on the
  // drive is said in every one of them.
  TakeBackMarksOfFailure();

  // A slot without a drive was not tested: it has no line. A drive's failure has
  // its error-log entry, Fail_Log copy and serial record along with its line.
  if (m_TestStation != kStationEraseAll && m_Outcome.tested) {
    WriteFailRecordsOnce();
    std::lock_guard lock(RunLock(kRunLogLock));
    if (!WriteResultsLine(m_Outcome)) {
      FailForLostRecord(m_Outcome.Passed());
      // A pass whose line was lost is a failure, with a failure's records.
      WriteFailRecordsOnce();
    }
  }
  // A pass turned into a failure by its lost line takes its marks back now.
  TakeBackMarksOfFailure();
  Publish();
  if (m_pEngine && !g_bStopAll && TesterMode()) PowerOffSlot();
  m_pEngine.reset();
}

void CMPWorker::RunLoopPath() {
  m_pEngine = MakeEngine(m_ElapsedOwner);
  if (!m_pEngine) {
    StartTest();
    FailWithoutEngine();
    EndTest();
    {
      std::lock_guard lock(RunLock(kRunLogLock));
      if (!WriteRunLogs(m_Outcome)) FailForLostRecord(false);
    }
    Publish();
    return;
  }

  for (;;) {
    if (!Pause(kLoopDetectPauseMs)) break;
    const int detect = DetectCard();
    const bool present = detect == 1;
    // An empty slot holds no higher slot up at the serial draw.
    if (!present && m_pSerialOrder) m_pSerialOrder->Leave(m_SlotNo);
    if (detect == 4 || detect == 5 || detect == 255) ReportStatus({4, "", ""});
    if (!present) g_SlotResult.Set(m_SlotNo, kSlotResultIdle);

    // A drive left in the slot after its test is tested again only after it was
    // removed and the slot went idle.
    if (present && (m_Status == 4 || m_Status == -1)) {
      g_SlotStartClock.Set(m_SlotNo, plat::NowMs());
      SetRunState(2);
      g_SlotResult.Set(m_SlotNo, kSlotResultRunning);
      ReportStatus({2, "Testing", ""});
      StartTest();
      ConcludeUnreported(Dispatch());
      // A drive whose test the stop cut short is recorded as stopped and counted
      // nowhere; the loop ends with it. An outcome settled before the stop is
      // counted as it is.
      if (m_Stop.IsRequested() && m_Outcome.tested && !m_SettledBeforeStop) {
        if (!m_Outcome.Stopped()) OperationStopped();
        EndTest();
        TakeBackMarksOfFailure();
        Publish();
        break;
      }
      bool passed = ConfirmRecords(m_Outcome.Passed());
      // The marks go back before the run logs are written (as on the single path).
      TakeBackMarksOfFailure();
      if (m_Outcome.tested) {
        std::lock_guard lock(RunLock(kRunLogLock));
        // A pass whose counts could not all be written fails, and what was counted
        // of it is counted again as that failure; a failure is not counted again.
        if (!WriteRunLogs(m_Outcome)) {
          const bool countedAsPass = passed;
          passed = FailForLostRecord(passed);
          if (countedAsPass) RecountAsFailure(m_Outcome);
        }
      }
      // As on the single path: a failure has its records, whatever ended it.
      WriteFailRecordsOnce();
      TakeBackMarksOfFailure();
      if (!passed) {
        if (m_StopIfFail) g_bStopAll = 1;
        if (m_Outcome.tested) NoteEngineStatus();
      }
      EndTest();
      Publish();
      if (g_bStopAll) break;
      if (TesterMode()) PowerOffSlot();
      m_pEngine = MakeEngine(m_ElapsedOwner);
      if (!m_pEngine) {
        StartTest();
        FailWithoutEngine();
        EndTest();
        Publish();
        break;
      }
    }
    if (!LoopTicked()) break;
  }
  m_pEngine.reset();
}

void CMPWorker::StartTest() {
  m_LostRecord.clear();
  m_ArrivalSerial.clear();
  m_MarksLeft.reset();
  m_Outcome = SlotOutcome{};
  m_Outcome.slotNo = m_SlotNo;
  m_Concluded = false;
  SetProgress(0);
  m_StartTime = StartTimeText(plat::LocalTime());
  m_StartClock = plat::NowMs();
}

void CMPWorker::EndTest() {
  m_EndClock = plat::NowMs();
  m_Elapsed = static_cast<double>(m_EndClock - m_StartClock) / 1000.0;
  m_Outcome.seconds = m_Elapsed;
}

void CMPWorker::Conclude(SlotOutcome outcome) {
  outcome.slotNo = m_SlotNo;
  if (outcome.serial.empty() && m_pEngine && outcome.tested) outcome.serial = m_pEngine->RecordSerial();
  outcome.seconds = m_Outcome.seconds;
  // Settled before the stop: concluded while no stop was requested, or a failure
  // whose records were written before it came.
  m_SettledBeforeStop =
      !m_Stop.IsRequested() || (outcome.result == kSlotResultFail && m_pEngine && m_pEngine->FailureRecorded());
  m_Outcome = std::move(outcome);
  m_Concluded = true;
  if (!m_Outcome.Passed()) {
    m_LastErrorCode = m_Outcome.code;
    m_LastErrorMessage = m_Outcome.message;
  }
  ReportStatus(m_Outcome.Shown());
}

void CMPWorker::Publish() {
  g_SlotResult.Set(m_SlotNo, m_Outcome.result);
  if (m_pErrorCodeOut) *m_pErrorCodeOut = m_Outcome.code;
  if (m_pElapsedOut) *m_pElapsedOut = m_Outcome.seconds;
  if (m_pOutcomeOut) m_pOutcomeOut->Set(m_Outcome);
}

void CMPWorker::ConcludeUnreported(bool passed) {
  if (m_Concluded) {
    // An operation whose result and record disagree fails: a record of a pass is
    // never kept for an operation that said it failed.
    if (!passed && m_Outcome.Passed())
      Conclude(SlotOutcome::Fail(m_pEngine->Result().code, m_pEngine->Result().message));
    return;
  }
  if (passed) Conclude(SlotOutcome::Pass("Pass"));
  else Conclude(SlotOutcome::Fail(m_pEngine->Result().code, m_pEngine->Result().message));
}

bool CMPWorker::CheckRecordWrite(bool written, const char* what, const std::string& path) {
  if (!written && m_LostRecord.empty()) m_LostRecord = CMPEngine::RecordWriteMessage(what, path);
  return written;
}

std::string CMPWorker::LostRecord() const {
  if (!m_LostRecord.empty()) return m_LostRecord;
  return m_pEngine ? m_pEngine->RecordWriteFailure() : std::string();
}

bool CMPWorker::ConfirmRecords(bool passed) {
  if (LostRecord().empty()) return passed;
  return FailForLostRecord(passed);
}

bool CMPWorker::FailForLostRecord(bool passed) {
  const std::string message = LostRecord();
  plat::OutputDebugString(FormatText("Slot %d: %s\r\n", m_SlotNo, message.c_str()));
  NoteLostRecord(m_SlotNo, message);
  if (!passed) return false;
  if (m_pEngine) {
    m_pEngine->SetError(kLostRecordCode, message);
    // The pass's serial record goes with the pass.
    m_pEngine->TakeBackPassRecord();
  }
  Conclude(SlotOutcome::Fail(kLostRecordCode, message));
  return false;
}

// A tested drive's failure, whatever ended it (a step, a lost record), has its
// error-log entry, Fail_Log copy and serial record (CMPEngine::WriteFailRecords),
// once: the failing step's report may have written them already. A slot without a
// drive and a test the stop cut short get none.
void CMPWorker::WriteFailRecordsOnce() {
  if (m_Outcome.tested && !m_Outcome.Passed() && !m_Outcome.Stopped() && m_pEngine && !m_pEngine->FailureRecorded())
    m_pEngine->WriteFailRecords();
}

// A test that ends in anything but a pass, for whatever cause (a failing step, a
// record that could not be written, a stop), takes back the marks its station may
// have left on the drive: a mark on a drive means its station passed. The slot's
// code stays; when a mark stays on the drive its message says so (the status box,
// the results line, the pass's outcomes), and the failure's records are written
// again with it where they were written before (or, for a stop, not at all).
void CMPWorker::TakeBackMarksOfFailure() {
  if (!m_pEngine || m_Outcome.Passed() || m_Outcome.marksLeft || !m_pEngine->MarksAtRisk()) return;
  if (m_pEngine->TakeBackMarks()) return;
  plat::OutputDebugString(FormatText("Slot %d: the marks of the failed test were not taken back\r\n", m_SlotNo));
  m_Outcome.marksLeft = true;
  m_Outcome.message += std::string(kMarksLeftNote) + m_pEngine->MarksLeftText();
  m_LastErrorCode = m_Outcome.code;
  m_LastErrorMessage = m_Outcome.message;
  m_pEngine->SetError(m_Outcome.code, m_Outcome.message);
  ReportStatus(m_Outcome.Shown());
  if (m_Outcome.tested && (m_pEngine->FailureRecorded() || m_Outcome.Stopped())) m_pEngine->WriteFailRecords();
}

// The engine's extra status note (the preformat error condition) goes on the box.
void CMPWorker::NoteEngineStatus() {
  if (m_pEngine && m_pEngine->Result().hasCondition) AppendStatusText(m_pEngine->Result().condition);
}

// A slot whose test is over holds no higher slot up at the serial draw, whether
// it drew or not.
bool CMPWorker::Dispatch() {
  const bool passed = DispatchOperation();
  if (m_pSerialOrder) m_pSerialOrder->Leave(m_SlotNo);
  return passed;
}

bool CMPWorker::DispatchOperation() {
  const WorkerOperation operation = ChooseOperation(m_RunMode, m_TestStation, m_OnlyDoISP, m_SupportedController != 0);
  switch (operation) {
    case WorkerOperation::MP: return DoMP();
    case WorkerOperation::QC: return DoQC();
    case WorkerOperation::EraseAll: return DoEraseAll();
    case WorkerOperation::RDT: return DoRDT();
    case WorkerOperation::ZeroMBCheck: return Do0MBCheck();
    case WorkerOperation::UpdateFW: return DoUpdateFW();
    case WorkerOperation::RDTResult: return DoRDTResult();
    case WorkerOperation::UpdateFWByISP: return DoUpdateFWByISP();
    case WorkerOperation::None: break;
  }
  return FailWithoutOperation(operation);
}

// No operation ran: the slot fails with its own code instead of counting as
// tested.
bool CMPWorker::FailWithoutOperation(WorkerOperation operation) {
  std::string message;
  if (operation != WorkerOperation::None)
    message = FormatText("The %s operation is not part of this build", OperationName(operation));
  else if (!m_SupportedController)
    message =
        FormatText("ControllerType \"%s\" of param.ini is not a QX7310: no operation was run", m_TextBuffer.c_str());
  else message = FormatText("No operation for run mode %d and test station %d", m_RunMode, m_TestStation);
  m_pEngine->SetError(kNoOperationCode, message);
  return OperationFailed();
}

void CMPWorker::FailWithoutEngine() { Conclude(SlotOutcome::Fail("Z_x01", "Cannot allocate page memory !")); }

// ---------------------------------------------------------------------------
// Operation convention
// ---------------------------------------------------------------------------

void CMPWorker::BeginOperation() {
  m_OperationStartClock = plat::NowMs();
  m_VolumeLocked = false;
  m_pEngine->WriteReport("START", true);
}

bool CMPWorker::OperationFailed() {
  ReleaseVolume();
  Conclude(SlotOutcome::Fail(m_pEngine->Result().code, m_pEngine->Result().message));
  return false;
}

bool CMPWorker::OperationStopped() {
  ReleaseVolume();
  // The report ends as the records do: with the stop.
  m_pEngine->ReportStop();
  Conclude(SlotOutcome::Fail(kStoppedCode, kStoppedMessage));
  return false;
}

bool CMPWorker::SessionOpenFailed() {
  const std::string code = m_pEngine->Result().code;
  ReleaseVolume();
  if (CMPEngine::NoDriveCode(code)) {
    Conclude(SlotOutcome::Idle(code, code));
    return false;
  }
  // The stop cut the session short (its report begun, its power-on or ready wait
  // ended by the stop): the slot was stopped, whatever the wait would have found.
  if (m_Stop.IsRequested()) return OperationStopped();
  return OperationFailed();
}

// A pass is reported only when no stop came before it (the stop may have cut a
// step short); once reported it is settled, its serial record included.
bool CMPWorker::ConcludePass(const std::string& passText, bool secondForm) {
  if (m_Stop.IsRequested()) return false;
  DropMarksLeftOfPass();
  Conclude(SlotOutcome::Pass(passText, secondForm));
  m_SettledBeforeStop = true;
  return true;
}

bool CMPWorker::OperationPassed(const std::string& takeLine) {
  if (m_Stop.IsRequested()) return OperationStopped();
  m_pEngine->WriteReport(takeLine, true);
  if (!ConcludePass("Pass", false)) return OperationStopped();
  SetProgress(100);
  m_pEngine->WriteReport("END", true);
  Pause(100);
  SetProgress(0);
  return true;
}

bool CMPWorker::OperationPassedWith(const std::string& takeLine, bool plainLine, int state,
                                    const std::string& passText) {
  if (m_Stop.IsRequested()) return OperationStopped();
  m_pEngine->WriteReport(takeLine, plainLine);
  if (!ConcludePass(passText, state == 7)) return OperationStopped();
  SetProgress(100);
  if (m_VolumeLocked) {
    m_VolumeLocked = false;
    if (!m_pEngine->DismountDeviceVolume()) m_pEngine->WriteReport("UN Lock Drive Fail", true);
  }
  m_pEngine->WriteReport("END", true);
  Pause(100);
  SetProgress(0);
  return true;
}

bool CMPWorker::FailWithOwnCode(const std::string& code, const std::string& message) {
  m_pEngine->SetError(code, message);
  return FailWithReport();
}

bool CMPWorker::FailWithReport() {
  m_pEngine->WriteFailReport();
  return OperationFailed();
}

void CMPWorker::LockVolumeForOperation() {
  m_VolumeLocked = m_pEngine->LockDeviceVolume();
  m_pEngine->WriteReport(m_VolumeLocked ? "Drive Letter are Locked." : "Drive Letter are Not Locked.", true);
}

void CMPWorker::ReleaseVolume() {
  if (!m_VolumeLocked) return;
  m_VolumeLocked = false;
  m_pEngine->ReleaseDeviceVolume();
}

uint16_t CMPWorker::UiCeMap() const {
  const std::string text = TrimText(recipe::Text("Options", "CHCEMap", 10));
  unsigned map = 0;
  if (text.empty() || std::sscanf(text.c_str(), "%X", &map) != 1) return 0;
  return static_cast<uint16_t>(map);
}

double CMPWorker::OperationSeconds() const {
  return static_cast<double>(plat::NowMs() - m_OperationStartClock) / 1000.0;
}

// ---------------------------------------------------------------------------
// Small services
// ---------------------------------------------------------------------------

void CMPWorker::SetProgress(int position) {
  if (m_pProgress) m_pProgress->SetPos(position);
}

std::mutex& CMPWorker::RunLock(size_t index) { return (*m_pLocks)[index]; }

bool CMPWorker::Pause(uint32_t ms) {
  // Ends early on a stop request (plat::IClock::SleepMsUnless).
  return plat::Clock().SleepMsUnless(ms, m_Stop.Event());
}

void CMPWorker::SetRunState(int value) {
  if (m_pRunState && SlotValues<int>::InRange(m_SlotNo))
    m_pRunState[m_SlotNo - 1].store(value, std::memory_order_release);
}

int CMPWorker::GetRunState() const {
  if (m_pRunState && SlotValues<int>::InRange(m_SlotNo))
    return m_pRunState[m_SlotNo - 1].load(std::memory_order_acquire);
  return 0;
}

void CMPWorker::ReportLine(const std::string& line) {
  if (m_pEngine) m_pEngine->WriteReport(line, true);
}

bool CMPWorker::TesterMode() const {
  if (m_pEngine) return !m_pEngine->OverBridge();
  return ProcessTransportMode() == TransportMode::Tester;
}

int CMPWorker::DetectCard() { return m_pEngine ? m_pEngine->WaitCardDetect(2) : 0; }

void CMPWorker::PowerOffSlot() {
  if (m_pEngine) m_pEngine->PowerOffOn(0, false, 0, m_DevSlpControl != 0);
}

std::unique_ptr<CMPEngine> CMPWorker::MakeEngine(intptr_t elapsedOwner) {
  std::unique_ptr<CMPEngine> engine =
      CMPEngine::CreateRunForm(m_Port, m_RunMode, m_SlotNo, m_LogFolder, m_pStatusBox, elapsedOwner, m_Station);
  if (engine) {
    engine->SetStopRequest(m_Stop);
    engine->BindPort(m_PortCode);
  }
  return engine;
}
