#include "ui/mainpage/StartRun.h"

#include "device/FolderHelpers.h"
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/SystemFacts.h"
#include "run/RunFileNames.h"
#include "run/RunState.h"
#include "run/SaveCheck.h"
#include "ui/mainpage/StartChecks.h"

namespace mainpage {

namespace {

constexpr uint32_t kRunClockMs = 1000;
constexpr uint32_t kAfterPassMs = 500;

}  // namespace

// One pass on a thread of its own: the workers run and the pool drains there, so
// the UI thread never waits for a drive.
struct CStartRun::PassThread {
  PassThread(std::vector<PassSlot> slots, std::string logFolder) : pass(std::move(slots), std::move(logFolder)) {
    pass.KeepRunState();  // Start resets the run state itself; g_bStopAll lives for the whole run
  }
  ~PassThread() {
    if (thread.joinable()) thread.join();
  }
  void Begin() {
    thread = std::thread([this] {
      const bool ran = pass.Run();
      plat::SleepMs(kAfterPassMs);
      std::lock_guard<std::mutex> lock(mutex);
      created = ran;
      ended = true;
      endedSignal.notify_all();
    });
  }
  bool Ended() {
    std::lock_guard<std::mutex> lock(mutex);
    return ended;
  }
  void WaitEnded() {
    std::unique_lock<std::mutex> lock(mutex);
    endedSignal.wait(lock, [&] { return ended; });
  }

  CStationPass pass;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable endedSignal;
  bool ended = false;
  bool created = false;
};

CStartRun::CStartRun(CMainPageSlots& page, CRunBookkeeping& books) : page_(page), books_(books) {
  m_bSlotEnabled.fill(true);
  lastCodes_.fill(kSlotNotRunCode);
}

CStartRun::~CStartRun() {
  if (!running_) return;
  RequestStop();
  WaitForEnd();
}

bool CStartRun::Start(bool singleSlotResult) {
  if (running_) return false;  // the previous run has not fully ended

  books_.m_nMaxSlot = kStartMaxSlot;
  books_.m_nRunFlag = 1;
  page_.m_nActiveSlots = 0;
  page_.KillTimer(kTimerRunClock);

  if (!plat::FileExists(EngineParamIniPath())) {
    plat::MessageBox(kParamMissingMessage);
    return false;
  }
  // One run at a time on the tool folder: a line runner (or another window) at
  // work in it refuses this Start before anything is written. A program that holds
  // the folder for its whole life (its line's drives came from there) runs under
  // that hold.
  std::string busy;
  const std::string folder = plat::CurrentFolder();
  if (!plat::ProgramFolderLock().HeldOn(folder) && !folderLock_.Take(folder, "ferrodan", busy)) {
    plat::MessageBox(busy, "", plat::MB_OK | plat::MB_ICONERROR);
    return false;
  }
  if (!plat::FileExists(kPcMacFilePath)) ShowSaveFailure(books_.WriteMacFile());
  // The same preparation as a run without the window: checks, serial settings,
  // temporary folder, loop settings and the Flash ID mask.
  runstart::RunStart prepared;
  std::string refusal;
  const bool ready =
      runstart::PrepareRunStart(PortsToRun(g_SlotPort.Snapshot(), page_.Slots().Snapshot(), m_bSlotEnabled),
                                books_.m_strSnFile, prepared, refusal);
  station_ = prepared.station;
  books_.m_nStation = station_;
  if (!ready) {
    folderLock_.Release();
    plat::MessageBox(refusal);
    return false;
  }

  g_bStopAll = 0;
  passCount_ = prepared.passCount;
  endless_ = prepared.endless;

  endPending_ = false;
  single_ = SingleSlotMode{singleSlotResult, false};
  singleReport_ = 0;
  passNumber_ = 0;
  passesDone_ = 0;
  poolFailed_ = false;
  serialBoxText_.clear();
  running_ = true;
  if (passNumber_ < passCount_) {
    BeginPass();
  } else {
    EndRun();  // TestLoop 0: no pass; the next Poll reports the end
    endPending_ = true;
  }
  return true;
}

void CStartRun::BeginPass() {
  page_.m_strElapsed = "00:00:00";
  page_.m_runStart = plat::NowMs();
  page_.SetTimer(kTimerRunClock, kRunClockMs);
  g_bRunActive = 1;

  g_SlotResult.SetAll(kSlotResultIdle);
  g_SlotState.SetAll(-1);
  g_SerialScanConfirm = 0;

  plan_ = PlanPass(page_.Slots().Snapshot(), m_bSlotEnabled, kStartMaxSlot, station_, single_);
  page_.m_nActiveSlots = plan_.activeSlots;
  if (plan_.singleSlot != 0) singleReport_ = plan_.singleSlot;

  std::vector<PassSlot> slots = plan_.posted;
  // Each slot is bound to its port as the slot table names it now, before any
  // worker is posted.
  BindSlotPorts(slots);
  for (PassSlot& slot : slots) {
    slot.box = page_.StatusBox(slot.slotNo).get();
    slot.progress = page_.ProgressTarget(slot.slotNo);
  }
  pass_ = std::make_unique<PassThread>(std::move(slots), books_.m_strLogFolder);
  pass_->Begin();
}

void CStartRun::EndPass() {
  pass_->thread.join();
  lastOutcomes_ = pass_->pass.Outcomes();
  poolFailed_ = !pass_->created;
  passRefusal_ = pass_->pass.Refusal();
  if (unsaved_.empty()) unsaved_ = pass_->pass.SaveFailure();
  pass_.reset();

  lastCodes_ = plan_.codes;
  for (const CStationPass::Outcome& outcome : lastOutcomes_)
    lastCodes_[static_cast<size_t>(outcome.slotNo - 1)] = outcome.code;
  const std::string lost = books_.UpdateRunCounters(std::vector<std::string>(lastCodes_.begin(), lastCodes_.end()));
  // Shown once, when the run has ended: a message box must not hold up the passes.
  if (countsLost_.empty()) countsLost_ = lost;
  page_.KillTimer(kTimerRunClock);
  ++passesDone_;
  ++passNumber_;
}

void CStartRun::EndRun() {
  g_bRunActive = 0;
  single_ = SingleSlotMode{};
  serialBoxText_ = SerialBoxTextAfterRun(books_.m_strSnFile);
  if (refreshDeferred_) {
    refreshDeferred_ = false;
    if (countsLost_.empty()) countsLost_ = books_.RefreshPageState();
  }
  running_ = false;
  if (poolFailed_) plat::MessageBox(passRefusal_.empty() ? std::string(kPoolFailedMessage) : passRefusal_);
  ShowSaveFailure(countsLost_);
  countsLost_.clear();
  if (!unsaved_.empty()) plat::MessageBox(unsaved_, "", plat::MB_OK | plat::MB_ICONERROR);
  unsaved_.clear();
  folderLock_.Release();
}

bool CStartRun::Poll() {
  if (endPending_) {
    endPending_ = false;
    return true;
  }
  if (!running_ || !pass_ || !pass_->Ended()) return false;
  EndPass();
  // A pass whose drives could not be saved ends the run: the next pass would
  // work on drives the folder does not hold.
  if (g_bStopAll || poolFailed_ || !unsaved_.empty()) {
    EndRun();
    return true;
  }
  if (passNumber_ >= passCount_ && endless_) {
    // Another round: TestInFinity is read again before it.
    passNumber_ = 0;
    endless_ = ReadTestInFinity();
    if (endless_) passCount_ = 1;
  }
  if (passNumber_ < passCount_) {
    BeginPass();
    return false;
  }
  EndRun();
  return true;
}

void CStartRun::WaitForEnd() {
  while (running_) {
    if (pass_) pass_->WaitEnded();
    Poll();
  }
}

void CStartRun::RequestStop() {
  if (!running_) return;
  StopRun(pass_ ? &pass_->pass : nullptr);
}

bool CStartRun::RefreshPageOrDefer() {
  if (running_) {
    refreshDeferred_ = true;
    return false;
  }
  ShowSaveFailure(books_.RefreshPageState());
  return true;
}

std::optional<SlotOutcome> CStartRun::SlotRecord(int slot) const {
  if (pass_) return pass_->pass.Record(slot);
  for (const CStationPass::Outcome& outcome : lastOutcomes_)
    if (outcome.slotNo == slot) return static_cast<const SlotOutcome&>(outcome);
  return std::nullopt;
}

int CStartRun::TakeSingleSlotReport() {
  const int slot = singleReport_;
  singleReport_ = 0;
  return slot;
}

}  // namespace mainpage
