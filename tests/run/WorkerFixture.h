// Run-worker tests: the slot engine fixture (scratch tool folder, virtual time,
// recorded message boxes, error-code table, param.ini with a QX7310 controller)
// plus what a page hands a worker, and a worker whose station operations, card
// detect and power-off are scripted by the test and whose engines talk in the
// script's transport mode (tester mode unless the test says otherwise).
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/MPEngine.h"
#include "engine/ProgressTarget.h"
#include "engine/SlotEngineFixture.h"
#include "platform/ColorEditModel.h"
#include "platform/Profile.h"
#include "run/MPWorker.h"
#include "run/RunState.h"
#include "run/TextTarget.h"

namespace runtest {

inline constexpr const char* kResultsFile = ".\\Log\\WO_A1_MP.txt";

class TestWorker;

// What the scripted parts of a test worker did; it outlives the worker, which
// deletes itself at the end of Run.
struct WorkerScript {
  std::mutex mutex;
  TransportMode mode = TransportMode::Tester;  // of the worker's engines
  std::vector<std::string> operations;         // operations run, in order
  int powerOffs = 0;
  int detects = 0;
  std::deque<int> detectReplies;      // card-detect replies; 4 once used up
  std::atomic<bool>* loop = nullptr;  // unticked when the replies are used up
  // What each operation does; by default it passes.
  std::function<bool(TestWorker&)> operation;
};

// How a scripted operation ends.
enum class Ending { Pass, Fail, NoDrive };

class TestWorker : public CMPWorker {
 public:
  TestWorker(const WorkerSetup& setup, WorkerScript* script) : CMPWorker(setup), script_(script) {}

  bool DoMP() override { return Operation("DoMP"); }
  bool DoQC() override { return Operation("DoQC"); }
  bool DoEraseAll() override { return Operation("DoEraseAll"); }
  bool DoRDT() override { return Operation("DoRDT"); }
  bool Do0MBCheck() override { return Operation("Do0MBCheck"); }
  bool DoUpdateFW() override { return Operation("DoUpdateFW"); }
  bool DoRDTResult() override { return Operation("DoRDTResult"); }
  bool DoUpdateFWByISP() override { return Operation("DoUpdateFWByISP"); }

  // An operation that follows the convention: START, then the ending.
  bool End(Ending ending, const std::string& code = "I_x01", const std::string& message = "Set AP Key Fail") {
    BeginOperation();
    if (ending == Ending::Pass) return OperationPassed("Test Total take(sec): 0.000 sec.");
    Engine().SetError(ending == Ending::NoDrive ? "P_A01" : code, ending == Ending::NoDrive ? "No device" : message);
    return ending == Ending::NoDrive ? SessionOpenFailed() : OperationFailed();
  }

  // For tests that call the file writers directly.
  CMPEngine& Engine() {
    if (!m_pEngine) m_pEngine = MakeEngine(0);
    return *m_pEngine;
  }
  void DropEngine() { m_pEngine.reset(); }
  void SetLastErrorCode(const std::string& code) { m_LastErrorCode = code; }
  // The record the test's settings describe, for the file writers: a pass, or a
  // failure with the code the test set last (SetLastErrorCode, else the engine's)
  // and the engine's message; the engine's serial number.
  SlotOutcome Record(bool passed) {
    CMPEngine& e = Engine();
    SlotOutcome o =
        passed ? SlotOutcome::Pass("Pass")
               : SlotOutcome::Fail(m_LastErrorCode.empty() ? e.Result().code : m_LastErrorCode, e.Result().message);
    o.slotNo = GetSlotNo();
    o.serial = e.Drive().serialNumber;
    return o;
  }
  void SetStartTime(const std::string& text) { m_StartTime = text; }
  void SetBlockInfoFolder(const std::string& folder) { m_BlockInfoFolder = folder; }
  const std::string& TotalLogPath() const { return m_TotalLogPath; }
  const std::string& ErrorLogPath() const { return m_ErrorLogPath; }
  void Begin() { BeginOperation(); }
  // The pass end of an operation the test began itself (Begin).
  bool PassNow() { return OperationPassed("Test Total take(sec): 0.000 sec."); }
  // The failure end of an operation the test began itself.
  bool FailNow(const std::string& code, const std::string& message) {
    Engine().SetError(code, message);
    return OperationFailed();
  }

 protected:
  int DetectCard() override {
    std::lock_guard lock(script_->mutex);
    ++script_->detects;
    int reply = 4;
    if (!script_->detectReplies.empty()) {
      reply = script_->detectReplies.front();
      script_->detectReplies.pop_front();
    }
    if (script_->detectReplies.empty() && script_->loop) script_->loop->store(false);
    return reply;
  }
  void PowerOffSlot() override {
    std::lock_guard lock(script_->mutex);
    ++script_->powerOffs;
  }
  std::unique_ptr<CMPEngine> MakeEngine(intptr_t elapsedOwner) override {
    std::unique_ptr<CMPEngine> engine = CMPWorker::MakeEngine(elapsedOwner);
    if (engine) enginetest::UseTransport(*engine, script_->mode);
    return engine;
  }

 private:
  bool Operation(const char* name) {
    std::function<bool(TestWorker&)> operation;
    {
      std::lock_guard lock(script_->mutex);
      script_->operations.push_back(name);
      operation = script_->operation;
    }
    return operation ? operation(*this) : End(Ending::Pass);
  }

  WorkerScript* script_;
};

// What one slot's page side holds for its worker.
struct SlotSide {
  plat::ColorEditModel box;
  CProgressPosition progress;
  CSharedTextTarget counts[3];
  std::string codeOut = "H_F8";
  SlotOutcomeCell record;  // the worker's last record
  std::atomic<bool> loop{false};
  WorkerScript script;
};

class WorkerFixture : public enginetest::SlotEngineFixture {
 protected:
  void SetUp() override {
    SlotEngineFixture::SetUp();
    g_SlotResult.SetAll(kSlotResultIdle);
    g_SlotState.SetAll(-1);
    g_bStopAll = 0;
    g_ResultsFilePath = kResultsFile;
    WriteFile("Log/WO_A1_MP.txt", "[Base Info]\r\nWorkOrder=A1\r\n");
    for (auto& state : runState_) state = 0;
  }
  void TearDown() override {
    g_bStopAll = 0;
    g_ResultsFilePath = "";
    SlotEngineFixture::TearDown();
  }

  SlotSide& Side(int slot) {
    std::lock_guard lock(sidesMutex_);
    auto& side = sides_[slot];
    if (!side) side = std::make_unique<SlotSide>();
    return *side;
  }

  WorkerSetup SlotSetup(int slot, int runMode = 1) {
    SlotSide& side = Side(slot);
    WorkerSetup setup;
    setup.runMode = runMode;
    setup.locks = &locks_;
    setup.statusBox = &side.box;
    setup.progress = &side.progress;
    setup.port = slot;
    setup.slotNo = slot;
    setup.loopCheck = &side.loop;
    setup.countControls = {&side.counts[0], &side.counts[1], &side.counts[2]};
    setup.logFolder = enginetest::kRoot;
    setup.errorCodeOut = &side.codeOut;
    setup.runState = runState_;
    setup.outcome = &side.record;
    return setup;
  }

  // A worker of the slot, to be run (it deletes itself) or posted.
  TestWorker* NewWorker(int slot, int runMode = 1) {
    SlotSide& side = Side(slot);
    side.script.loop = &side.loop;
    return new TestWorker(SlotSetup(slot, runMode), &side.script);
  }
  // A worker kept by the test, for direct calls.
  std::unique_ptr<TestWorker> KeptWorker(int slot, int runMode = 1) {
    return std::unique_ptr<TestWorker>(NewWorker(slot, runMode));
  }
  // Runs a new worker of the slot on this thread, to its end.
  void RunSlot(int slot, int runMode = 1) { NewWorker(slot, runMode)->Run(0); }

  std::string Results(const std::string& key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString("Results List", key, "", kResultsFile, 4096);
  }
  std::vector<std::string> ResultKeys() {
    plat::InvalidateProfileCache();
    return plat::GetProfileKeys("Results List", kResultsFile);
  }

  RunLockArray locks_;
  std::atomic<int> runState_[kMaxRunSlots] = {};

 private:
  std::mutex sidesMutex_;
  std::unique_ptr<SlotSide> sides_[kMaxRunSlots + 1];
};

// Splits at commas.
inline std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

}  // namespace runtest
