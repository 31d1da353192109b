// One pass of the configured test station over a set of slots, run the way the
// main page's Start runs a pass: the run state reset, one pool thread per slot,
// one run worker per slot posted 100 ms apart (on the platform clock), then the
// pool drained. The pass owns what the page would hand each worker (status box,
// progress position, count texts, error-code out text, run state, the run locks)
// and keeps the record each slot's worker ends its test with (SlotOutcome.h). On the simulated line
// the slots draw their serial numbers in slot order (SerialDrawOrder.h), so a
// scenario gives every slot the same serial on every run and thread count.
//
// The pass is for callers without the window: the command-line line runner, the
// benchmarks and the end-to-end tests. While Run works on the calling thread,
// other threads may read Live() for the slots' progress.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/StopRequest.h"
#include "run/RunLocks.h"
#include "run/SlotOutcome.h"

// The run mode a station's workers get: QC/FQC (6) and UpdateFW (7) run mode 4,
// RDTResult (2) run mode 10, every other station run mode 1.
int RunModeOfStation(int station);

// The verdict word of a g_SlotResult value: "pass", "fail", "idle" (no drive or
// not run), "running".
const char* SlotVerdictWord(int slotResult);

class CProgressTarget;
class CWorkerPool;
namespace plat {
class ColorEditModel;
}

struct PassSlot {
  int slotNo = 0;  // 1-based
  int port = 0;    // drive index handed to the worker's engine
  // A window's own status box and progress bar for the slot; the pass keeps its
  // own when these are null.
  plat::ColorEditModel* box = nullptr;
  CProgressTarget* progress = nullptr;
  // U2A mode: the port location code the slot is bound to. The pass binds every
  // slot whose code is empty to the port its drive index names, all at once
  // before it posts the first worker, so a device change while the workers are
  // posted moves no slot onto another port.
  std::string portCode;
};

// U2A mode: gives every slot without a port code the code of the mapping entry
// its drive index names, read in one look at the table; tester mode: nothing.
void BindSlotPorts(std::vector<PassSlot>& slots);

class CStationPass {
 public:
  // Progress of one slot while the pass runs.
  struct LiveSlot {
    int slotNo = 0;
    int progress = 0;  // 0..100
    int state = -1;    // the state last reported (g_SlotState)
    std::string text;  // what the slot's status box shows ('*' between lines)
  };
  // What the pass left for one slot: the record its worker ended with (a slot
  // whose worker left none reads as not run) and its verdict word.
  struct Outcome : SlotOutcome {
    std::string verdict;  // VerdictWord of the record: "pass", "fail" or "idle"
  };

  // logFolder: the run's log root folder (the station log folder).
  CStationPass(std::vector<PassSlot> slots, std::string logFolder);
  ~CStationPass();
  CStationPass(const CStationPass&) = delete;
  CStationPass& operator=(const CStationPass&) = delete;

  // Runs one pass of the station TestStation of the tool settings names, read once
  // (ReadStationSetting) and handed with its text to every worker and its engines;
  // returns when every worker has ended. False when no worker ran: a recipe file that cannot be
  // used (Refusal(), see RecipeFiles.h; every slot stays idle) or a pool that
  // could not be made.
  bool Run();
  // Why the last Run did not start: the recipe file refused; empty otherwise.
  const std::string& Refusal() const { return refusal_; }
  // What the last Run could not keep when it ended (the simulated line's drives
  // not saved: the message names the file and the error); empty when all was kept.
  // Such a pass is no plain pass whatever its slots' verdicts.
  const std::string& SaveFailure() const { return saveFailure_; }
  // The run mode every worker gets; 0 (the default) takes RunModeOfStation.
  void SetRunMode(int runMode) { runMode_ = runMode; }
  // Leaves g_bStopAll, g_SlotResult and g_SlotState as the previous pass left
  // them (a pass that watches the slots tested before).
  void KeepRunState() { keepRunState_ = true; }
  // Runs the workers on `pool` (created for the pass and shut down again at its
  // end) instead of a pool of the pass's own; a page that keeps one passes it.
  void UsePool(CWorkerPool* pool) { pool_ = pool; }
  // The loop check every worker gets (ticked: each worker goes on testing the
  // drives put into its slot until it is cleared); none by default.
  void SetLoopCheck(const std::atomic<bool>* loopCheck) { loopCheck_ = loopCheck; }
  // Slots draw their serial numbers in slot order (CSerialDrawOrder) instead of
  // as they reach the draw. Default: on when the installed transport is the
  // simulated line, off on a real line.
  void SetSerialsInSlotOrder(bool ordered) { serialsInSlotOrder_ = ordered; }
  // Runs the pass on `threads` pool threads (0, the default: one per slot).
  void SetThreadCount(unsigned threads) { threadCount_ = threads; }
  // Raised: workers end at their next wait.
  void RequestStop() { stop_.Request(); }

  std::vector<LiveSlot> Live() const;
  // Valid after Run.
  std::vector<Outcome> Outcomes() const;
  // The record of slot `slotNo` once its worker has left it (while the pass runs,
  // too); none before that or for a slot not in the pass.
  std::optional<SlotOutcome> Record(int slotNo) const;
  int Station() const { return station_.number; }

 private:
  struct Side;
  std::vector<PassSlot> slots_;
  std::string logFolder_;
  std::vector<std::unique_ptr<Side>> sides_;
  std::unique_ptr<RunLockArray> locks_;
  std::unique_ptr<std::atomic<int>[]> runState_;
  CStopRequest stop_;
  StationSetting station_;
  int runMode_ = 0;
  CWorkerPool* pool_ = nullptr;
  const std::atomic<bool>* loopCheck_ = nullptr;
  bool keepRunState_ = false;
  std::optional<bool> serialsInSlotOrder_;
  unsigned threadCount_ = 0;
  std::string refusal_;
  std::string saveFailure_;
};

// Ends a run early, the one way the window's close and the line runner's stop
// signal both end it: g_bStopAll is raised (no further pass begins, a loop ends)
// and the pass under way, if any, stops its workers at their next wait. Each slot
// then ends with the outcome it had settled or as stopped (H_S01), and the pass
// ends as every pass does (its drives saved). Any thread.
void StopRun(CStationPass* pass);
