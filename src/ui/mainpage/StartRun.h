// Start, without the window: the checks before a run, the serial-number and
// temporary-folder preparation, then one or more run passes (TestLoop passes, or
// passes without end while TestInFinity is 1), each over every enabled slot with
// a drive, until the passes are done or a worker sets g_bStopAll. After each pass
// the slots' result codes go to the run counters and _Summary.log.
//
// Threads: Start, Poll and WaitForEnd run on the UI thread and never wait for a
// drive. Each pass runs on a pass thread of its own (the pool's workers are posted
// 100 ms apart, the pool is drained, then 500 ms pass); Poll, called from the
// page's timer, does the work between passes on the UI thread. The window paints
// each slot from the page's models (CMainPageSlots: status box with colours, text,
// state, code and message; progress position), which the workers write; the
// per-slot outcomes, codes and times of the last pass are copies taken on the UI
// thread.
//
// While Running(), the window ignores Start, Scan, the start accelerator and the
// go-on command, and defers the page refresh that rebuilds the run folders; only
// the end of the run (Poll returning true) enables Start and Scan again.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FolderRunLock.h"
#include "run/StationPass.h"
#include "ui/mainpage/MainPageSlots.h"
#include "ui/mainpage/PassPlan.h"
#include "ui/mainpage/RunBookkeeping.h"

namespace mainpage {

// Shown when a pass's worker threads cannot be started; the run ends.
inline constexpr const char* kPoolFailedMessage = "The run could not start its worker threads.";

class CStartRun {
 public:
  // The page's slots (slot table, status boxes, progress, run clock) and its run
  // bookkeeping (log folder, counters); both outlive the object.
  CStartRun(CMainPageSlots& page, CRunBookkeeping& books);
  // A run still under way is stopped (g_bStopAll and the pass's stop request) and
  // brought to its end, counters included.
  ~CStartRun();
  CStartRun(const CStartRun&) = delete;
  CStartRun& operator=(const CStartRun&) = delete;

  // The page's slot switches, entry s - 1 for slot s: every slot is enabled when
  // the page opens and nothing clears them.
  std::array<bool, kPageSlots> m_bSlotEnabled;

  // The Start button (`singleSlotResult` false) or the start accelerator and go-on
  // command (true: in station RDTResult only the first enabled slot with a drive
  // runs, and SingleSlotReport names it). False when ignored (a run is under way)
  // or refused (the message was shown); true when the first pass has begun.
  bool Start(bool singleSlotResult = false);
  // UI thread, from a timer: when the current pass has ended, counts it, then
  // begins the next pass or ends the run. True once, when the run has ended.
  bool Poll();
  // Blocks until the run has ended, doing Poll's work on this thread.
  void WaitForEnd();
  bool Running() const { return running_; }
  // Ends the run early: the current pass's workers stop at their next wait and no
  // further pass begins (the program's close).
  void RequestStop();

  // The page's refresh when it becomes active again (OnSetActive): it rebuilds the
  // run folders, the results file and the counts, so while a run is under way it
  // waits for the run's end (done before Poll reports the end). True when done now.
  bool RefreshPageOrDefer();

  // Single-slot mode: the slot whose result dialog the window opens while its
  // worker runs; 0 when none, and 0 after it was taken once.
  int TakeSingleSlotReport();
  // Passes ended in the current (or last) run.
  int PassesDone() const { return passesDone_; }
  // The last ended pass: the outcome of each posted slot, and every slot's code
  // (entry s - 1; "H_F8" not run, "H_AF" enabled without a tester).
  const std::vector<CStationPass::Outcome>& LastPassOutcomes() const { return lastOutcomes_; }
  // The record of the slot's last test: of the pass under way once the slot's
  // worker left it, else of the last ended pass; none while the slot is tested or
  // when it took part in neither.
  std::optional<SlotOutcome> SlotRecord(int slot) const;
  const std::array<std::string, kPageSlots>& LastPassCodes() const { return lastCodes_; }
  // The plan of the current (or last) pass: run state and posted slots.
  const PassPlan& CurrentPlan() const { return plan_; }
  // The serial-number box's text once the run has ended.
  const std::string& SerialBoxText() const { return serialBoxText_; }

 private:
  struct PassThread;
  void BeginPass();
  void EndPass();
  void EndRun();

  CMainPageSlots& page_;
  CRunBookkeeping& books_;

  std::atomic<bool> running_{false};
  int station_ = 0;
  int passCount_ = 1;
  int passNumber_ = 0;
  bool endless_ = false;
  bool poolFailed_ = false;
  std::string passRefusal_;         // a pass that did not start for a recipe file (RecipeFiles.h)
  std::string countsLost_;          // the first page count of the run that could not be saved
  std::string unsaved_;             // what a pass of the run could not keep (CStationPass::SaveFailure)
  plat::FolderRunLock folderLock_;  // the tool folder's run lock, held while the run lasts
  bool refreshDeferred_ = false;
  bool endPending_ = false;
  SingleSlotMode single_;
  int singleReport_ = 0;
  int passesDone_ = 0;
  PassPlan plan_;
  std::vector<CStationPass::Outcome> lastOutcomes_;
  std::array<std::string, kPageSlots> lastCodes_;
  std::string serialBoxText_;
  std::unique_ptr<PassThread> pass_;
};

}  // namespace mainpage
