/*
 * Runs one pass of a station over a set of slots. Run resets the shared run state, checks the
 * recipe files, binds the ports and posts one worker for each slot to a pool, which it shuts down
 * before it returns. Each slot has a Side at the same index as in slots_; its worker is given
 * pointers into it and leaves its outcome there. Live, Outcomes and Record read the Sides back,
 * and StopRun raises the stop flags.
 */
#include "run/StationPass.h"

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/ProgressTarget.h"
#include "platform/Clock.h"
#include "platform/ColorEditModel.h"
#include "platform/Transport.h"
#include "run/MPWorker.h"
#include "run/RecipeFiles.h"
#include "run/RunState.h"
#include "run/SerialDrawOrder.h"
#include "run/TextTarget.h"
#include "run/WorkerPool.h"

namespace {

// The pause after each post, which spaces the starts of the workers: posting 8 slots takes at
// least 800 ms.
constexpr uint32_t kPostIntervalMs = 100;

}  // namespace

int RunModeOfStation(int station) {
  switch (station) {
    case kStationQC:
    case kStationUpdateFW: return 4;
    case kStationRDTResult: return 10;
    default: return 1;
  }
}

const char* SlotVerdictWord(int slotResult) {
  switch (slotResult) {
    case kSlotResultPass: return "pass";
    case kSlotResultFail: return "fail";
    case kSlotResultRunning: return "running";
    default: return "idle";
  }
}

// What a slot uses when its caller gives no status box or progress of its own, plus its counts and
// outcome. Each Side is allocated separately, so the pointers held by a worker stay good.
struct CStationPass::Side {
  plat::ColorEditModel box;
  CProgressPosition progress;
  CSharedTextTarget counts[3];
  SlotOutcomeCell outcome;
};

CStationPass::CStationPass(std::vector<PassSlot> slots, std::string logFolder)
    : slots_(std::move(slots)),
      logFolder_(std::move(logFolder)),
      locks_(std::make_unique<RunLockArray>()),
      runState_(std::make_unique<std::atomic<int>[]>(kMaxRunSlots + 1)) {
  for (size_t i = 0; i < slots_.size(); ++i) sides_.push_back(std::make_unique<Side>());
}

// Defaulted here, where Side is a complete type, as the unique_ptr members need to delete it.
CStationPass::~CStationPass() = default;

bool CStationPass::Run() {
  station_ = ReadStationSetting();
  const int runMode = runMode_ != 0 ? runMode_ : RunModeOfStation(station_.number);
  // With keepRunState_ set, a stop already raised and the slots' earlier results stay as they are;
  // otherwise the pass starts from a clean state.
  if (!keepRunState_) {
    g_bStopAll = 0;
    g_SlotResult.SetAll(kSlotResultIdle);
    g_SlotState.SetAll(-1);
    g_SerialScanConfirm = 0;
  }
  saveFailure_.clear();
  refusal_ = RecipeFilesRefusal();
  // False with a text in refusal_ means the recipe was refused; when the pool cannot be made, Run
  // also returns false but refusal_ is empty.
  if (!refusal_.empty()) return false;

  std::unique_ptr<CSerialDrawOrder> serialOrder;
  // Unless the caller chose, only a simulated transport draws serials in slot order; on other
  // lines serialOrder stays null.
  if (serialsInSlotOrder_.value_or(plat::CurrentTransport()->Simulated())) {
    std::vector<int> numbers;
    for (const PassSlot& slot : slots_) numbers.push_back(slot.slotNo);
    // The workers get a plain pointer to this order, so it must outlive them; being declared
    // before ownPool, it is also destroyed after it.
    serialOrder = std::make_unique<CSerialDrawOrder>(numbers);
  }

  BindSlotPorts(slots_);
  CWorkerPool ownPool;
  CWorkerPool& pool = pool_ ? *pool_ : ownPool;
  const unsigned threads = threadCount_ != 0 ? threadCount_ : static_cast<unsigned>(slots_.size());
  if (!pool.Create(threads)) return false;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Side& side = *sides_[i];
    WorkerSetup setup;
    setup.runMode = runMode;
    setup.locks = locks_.get();
    setup.statusBox = slots_[i].box ? slots_[i].box : &side.box;
    setup.progress = slots_[i].progress ? slots_[i].progress : &side.progress;
    setup.port = slots_[i].port;
    setup.portCode = slots_[i].portCode;
    setup.slotNo = slots_[i].slotNo;
    setup.loopCheck = loopCheck_;
    setup.countControls = {&side.counts[0], &side.counts[1], &side.counts[2]};
    setup.logFolder = logFolder_;
    setup.runState = runState_.get();
    setup.stop = stop_;
    setup.serialOrder = serialOrder.get();
    setup.outcome = &side.outcome;
    setup.station = station_;
    // Cleared before the job is posted, so an outcome left by an earlier Run cannot be taken for
    // this one's.
    side.outcome.Clear();
    // Entries count from 0, so slot 1 has entry 0. It is set before the post, so the worker finds
    // it in place.
    if (SlotValues<int>::InRange(setup.slotNo)) runState_[setup.slotNo - 1] = 1;
    auto* worker = new CMPWorker(setup);
    // A job the pool did not accept is still owned here and has to be released.
    if (!pool.PostJob(worker)) worker->Release();
    plat::SleepMs(kPostIntervalMs);
  }
  pool.Shutdown();
  // Asked for only after the pool is shut down, as it closes the whole pass.
  saveFailure_ = plat::CurrentTransport()->PassEnded();
  return true;
}

std::vector<CStationPass::LiveSlot> CStationPass::Live() const {
  std::vector<LiveSlot> live;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Side& side = *sides_[i];
    LiveSlot slot;
    slot.slotNo = slots_[i].slotNo;
    // The same choice as in Run: the caller's control when there is one, otherwise the Side's.
    slot.progress = slots_[i].progress ? slots_[i].progress->GetPos() : side.progress.GetPos();
    slot.state = g_SlotState.Get(slot.slotNo);
    slot.text = (slots_[i].box ? *slots_[i].box : side.box).GetText();
    live.push_back(std::move(slot));
  }
  return live;
}

std::vector<CStationPass::Outcome> CStationPass::Outcomes() const {
  std::vector<Outcome> outcomes;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Outcome outcome;
    // A slot without a record keeps the default outcome and so reads as idle. The cast assigns
    // only the SlotOutcome part; number and verdict are set after it, so they are right in both
    // cases.
    if (std::optional<SlotOutcome> record = sides_[i]->outcome.Get())
      static_cast<SlotOutcome&>(outcome) = std::move(*record);
    outcome.slotNo = slots_[i].slotNo;
    outcome.verdict = VerdictWord(outcome);
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

// Empty both for a slot that is not in the pass and for one that has no outcome yet.
std::optional<SlotOutcome> CStationPass::Record(int slotNo) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].slotNo == slotNo) return sides_[i]->outcome.Get();
  return std::nullopt;
}

void BindSlotPorts(std::vector<PassSlot>& slots) {
  if (g_bU2AMode == 0) return;
  // Held over the whole loop, so all the codes come from one state of the mapping table.
  std::lock_guard<std::mutex> lock(RootDeviceMutex());
  for (PassSlot& slot : slots) {
    // A code already given is kept, and a port outside the table is skipped; port 1 reads map[0].
    if (!slot.portCode.empty() || slot.port < 1 || static_cast<size_t>(slot.port) > kRootMaxPorts) continue;
    slot.portCode = RootText(g_RootDevice.map[slot.port - 1].name);
  }
}

// The global flag is raised even without a pass; a given pass is also asked to stop through its
// own request.
void StopRun(CStationPass* pass) {
  g_bStopAll = 1;
  if (pass) pass->RequestStop();
}
