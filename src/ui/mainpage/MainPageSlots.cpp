#include "ui/mainpage/MainPageSlots.h"

#include "device/BridgeDriveProof.h"
#include "device/DeviceLibrary.h"
#include "device/Globals.h"
#include "engine/FormatText.h"
#include "engine/RunningCodeNames.h"
#include "platform/Clock.h"
#include "platform/DiskLink.h"
#include "run/RunState.h"
#include "ui/mainpage/MappingRowCheck.h"

namespace mainpage {

std::atomic<int> g_bRunActive{0};

namespace {

// Refills g_RootDevice through the device-enumeration library, which proves
// each new disk with the running names the stations' check takes; without the
// library the record stays as it was.
void EnumerateWithLibrary() {
  SetRunningNameCheck(RunningCodeNameAccepted);
  ListRootDevice();
}

constexpr size_t kNameMinLength = 10;  // longer names are disk interfaces

}  // namespace

std::string RunClockText(uint64_t e) {
  return FormatText("%02d:%02d:%02d", static_cast<int>((e / 3600) % 60), static_cast<int>((e / 60) % 60),
                    static_cast<int>(e % 60));
}

int FinishedSlotsBeforeRunning() {
  int finished = 0;
  for (int slot = 1; slot <= kMaxRunSlots; ++slot) {
    const int state = g_SlotState.Get(slot);
    if (state == 2) break;
    if (state == 0 || state == 1) ++finished;
  }
  return finished;
}

CMainPageSlots::CMainPageSlots() : enumerate_(EnumerateWithLibrary), identify_(IdentifySlot) {
  for (auto& box : boxes_) box = std::make_shared<plat::ColorEditModel>();
}

CMainPageSlots::~CMainPageSlots() {
  closing_ = true;
  WaitForThreads();
}

void CMainPageSlots::Configure(bool u2aMode, int mappingPolicy, int slotNumber) {
  u2aMode_ = u2aMode;
  policy_ = mappingPolicy;
  slotNumber_ = slotNumber;
}

void CMainPageSlots::SetEnumerate(std::function<void()> enumerate) { enumerate_ = std::move(enumerate); }

void CMainPageSlots::SetIdentify(std::function<std::string(const IdentifyRequest&)> identify) {
  identify_ = std::move(identify);
}

void CMainPageSlots::SetMappingFile(std::string file) { mappingFile_ = std::move(file); }

const std::shared_ptr<plat::ColorEditModel>& CMainPageSlots::StatusBox(int slot) const {
  return boxes_.at(static_cast<size_t>(slot - 1));
}

int CMainPageSlots::Progress(int slot) const { return progress_.at(static_cast<size_t>(slot - 1)).GetPos(); }

CProgressTarget* CMainPageSlots::ProgressTarget(int slot) { return &progress_.at(static_cast<size_t>(slot - 1)); }

std::string CMainPageSlots::SlotText(int slot) const {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  return records_.at(static_cast<size_t>(slot - 1)).text;
}

void CMainPageSlots::Paint(int slot, plat::ColorRef back, bool clearText) {
  const std::shared_ptr<plat::ColorEditModel>& box = boxes_[static_cast<size_t>(slot - 1)];
  box->SetStatusColors(kBlackText, back);
  if (clearText) {
    box->SetText("");
    progress_[static_cast<size_t>(slot - 1)].SetPos(0);
  }
  box->Invalidate();
}

void CMainPageSlots::StartThread(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  threads_.emplace_back(std::move(body));
}

void CMainPageSlots::WaitForThreads() {
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(threadsMutex_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (std::thread& t : threads) t.join();
  }
}

void CMainPageSlots::OnDeviceChange(plat::DeviceChange change, const std::string& interfaceName) {
  if (g_nCurrentPage != kMainPageNumber) return;
  // The enumeration may ask a new disk whether it is a drive under test, which
  // waits on the drive: it runs on the change's mapping thread, in its turn.
  const uint64_t ticket = TakeMappingTurn();
  if (change == plat::DeviceChange::Arrival) {
    arrivedDevice_.clear();
    const bool disk = interfaceName.size() > kNameMinLength;
    if (disk) arrivedDevice_ = interfaceName;
    StartThread([this, ticket, disk, arrived = interfaceName]() mutable {
      WaitMappingTurn(ticket);
      if (enumerate_) enumerate_();
      // A disk the enumeration found to be no drive under test is not placed.
      if (!disk || (u2aMode_ && LeftAloneByLastEnumeration(arrived))) {
        EndMappingTurn();
        return;
      }
      // The placing gets its own copy of the enumeration.
      PlaceArrival(CopyRootMapEntries(), std::move(arrived));
    });
    return;
  }
  if (g_bRunActive != 0) removalDuringRun_ = true;
  // A removal takes its mapping turn as an arrival does: a disk plugged and pulled
  // at once is placed first and unlinked after, never the other way round.
  const int policy = policy_;
  StartThread([this, ticket, policy, departed = interfaceName] {
    WaitMappingTurn(ticket);
    if (enumerate_) enumerate_();
    RemoveDepartedDisk(policy, departed, mappingFile_);
    EndMappingTurn();
  });
  timers_.Set(RemovalTimer(policy), kRemovalTimerMs);
}

uint64_t CMainPageSlots::TakeMappingTurn() {
  std::lock_guard<std::mutex> lock(mappingMutex_);
  return nextTicket_++;
}

void CMainPageSlots::WaitMappingTurn(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mappingMutex_);
  mappingTurn_.wait(lock, [&] { return serving_ == ticket; });
}

void CMainPageSlots::EndMappingTurn() {
  std::lock_guard<std::mutex> lock(mappingMutex_);
  ++serving_;
  mappingTurn_.notify_all();
}

void CMainPageSlots::PlaceArrival(MapEntries map, std::string arrived) {
  const ArrivalPlacement placed = PlaceArrivedDisk(map, policy_, std::move(arrived), mappingFile_);
  if (u2aMode_) {  // in tester mode the slot table is the tester boards'
    slotTable_.Publish(placed.tables.slotTable);
    g_SlotPort.Publish(placed.tables.slotPort);
  }
  EndMappingTurn();
  if (!u2aMode_ || placed.row < 0) return;
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    Record& record = records_[static_cast<size_t>(placed.row)];
    record.port = placed.arrivalPort & 0xFF;
    record.portCode = placed.arrivalPort > 0 ? map[static_cast<size_t>(placed.arrivalPort - 1)].name : std::string();
  }
  StartSlotIdentify(placed.row);
}

std::string CMainPageSlots::MappingRefusal() const {
  if (!u2aMode_ || policy_ != kMappingByDriveNo) return {};
  return PortHeldTwiceRefusal(mappingFile_);
}

bool CMainPageSlots::RebuildMapping() {
  const uint64_t ticket = TakeMappingTurn();
  WaitMappingTurn(ticket);  // arrivals placed before the Scan end first
  // A mapping file that gives one disk two slots maps nothing: no slot is given
  // until the operator has corrected it.
  std::string refusal = MappingRefusal();
  if (!refusal.empty()) {
    {
      std::lock_guard<std::mutex> lock(recordsMutex_);
      leftAlone_.clear();
      refusal_ = std::move(refusal);
    }
    slotTable_.Publish(SlotTable::Values{});
    g_SlotPort.Publish(SlotPortTable::Values{});
    EndMappingTurn();
    for (int slot = 1; slot <= 32; ++slot) Paint(slot, kGrayTextColor, true);
    return false;
  }
  if (enumerate_) enumerate_();
  MappingTables tables;
  const MapEntries map = CopyRootMapEntries();
  const bool mapped = RebuildPortMapping(map, policy_, tables, mappingFile_);
  // The enumeration left alone what is not a drive under test (the port map has
  // no disk there); a drive placed beyond the page's slots is left alone here.
  std::vector<std::string> leftAlone = LeftAloneDiskTexts();
  const int pageSlots = slotNumber_;
  for (size_t slot = static_cast<size_t>(pageSlots) + 1; slot < tables.slotTable.size(); ++slot) {
    const int entry = tables.slotTable[slot];
    if (entry == 0) continue;
    const std::string link =
        entry > 0 && static_cast<size_t>(entry) <= map.size() ? map[static_cast<size_t>(entry - 1)].link : "";
    const std::string disk = plat::DiskLinkDiskName(link);
    leftAlone.push_back("slot " + std::to_string(slot) + " (" + (disk.empty() ? std::string("?") : "/dev/" + disk) +
                        "): beyond the page's " + std::to_string(pageSlots) + " slots");
    tables.slotTable[slot] = 0;
    if (slot < tables.slotPort.size()) tables.slotPort[slot] = 0;
  }
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    leftAlone_ = std::move(leftAlone);
    refusal_.clear();
  }
  slotTable_.Publish(tables.slotTable);
  g_SlotPort.Publish(tables.slotPort);
  EndMappingTurn();
  for (int slot = 1; slot <= 32; ++slot) Paint(slot, kGrayTextColor, true);
  return mapped;
}

std::vector<std::string> CMainPageSlots::LeftAlone() const {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  return leftAlone_;
}

std::string CMainPageSlots::Refusal() const {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  return refusal_;
}

bool CMainPageSlots::IdentifyWanted(int slot, uint64_t generation) const {
  if (closing_ || g_bRunActive != 0) return false;
  std::lock_guard<std::mutex> lock(recordsMutex_);
  return records_[static_cast<size_t>(slot - 1)].generation == generation;
}

void CMainPageSlots::StartIdentifyLocked(int slot, bool arrival) {
  Record& record = records_[static_cast<size_t>(slot - 1)];
  const uint64_t generation = ++record.generation;
  IdentifyRequest request;
  request.port = record.port;
  request.portCode = record.portCode;
  request.identifyPending = record.identifyPending;
  request.slotNumber = slotNumber_;
  request.u2aMode = u2aMode_;
  StartThread([this, slot, generation, request, arrival] {
    // The identify waits on its slot's time, as a run of the slot would; the
    // page's own time (its timers) is not moved by them.
    plat::TimelineScope timeline(slot);
    auto identify = [&] { return identify_ ? identify_(request) : std::string(kIdentifyError); };
    std::string text = identify();
    // A drive plugged back is placed as soon as its disk is seen, often while it
    // still starts: it is asked again until it answers.
    const uint64_t until = plat::NowMs() + kArrivalStartLimitMs;
    while (arrival && text == kIdentifyError && plat::NowMs() < until && IdentifyWanted(slot, generation)) {
      plat::SleepMs(kArrivalIdentifyRetryMs);
      text = identify();
    }
    std::lock_guard<std::mutex> lock(resultsMutex_);
    results_.push_back({slot, generation, std::move(text)});
    // Timer 3 shows the result; it may have ended before it came (a slow drive,
    // or a drive plugged back whose slot still held the text of an identify that
    // failed when it was pulled): it runs again for it.
    if (!timers_.Armed(kTimerIdentify)) timers_.Set(kTimerIdentify, kIdentifyTimerMs);
  });
}

void CMainPageSlots::StartSlotIdentify(int row) {
  if (g_bRunActive != 0) return;  // the slot's box and drive are the run's
  const int slot = row + 1;
  timers_.Set(kTimerIdentify, kIdentifyTimerMs);
  if (slotTable_.Get(slot) != 0) {
    Paint(slot, kIdentifyBackColor, false);
    std::lock_guard<std::mutex> lock(recordsMutex_);
    StartIdentifyLocked(slot, true);
  }
  boxes_[static_cast<size_t>(row)]->Invalidate();
}

void CMainPageSlots::StartAllSlotIdentify() {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  for (Record& record : records_) {
    const uint64_t generation = record.generation + 1;  // results of earlier identifies are stale
    record = Record{};
    record.generation = generation;
  }
  timers_.Set(kTimerIdentify, kIdentifyTimerMs);
  for (int slot = 1; slot <= kMappingRows; ++slot) {
    const int entry = slotTable_.Get(slot);
    if (entry != 0) {
      Paint(slot, kIdentifyBackColor, false);
      Record& record = records_[static_cast<size_t>(slot - 1)];
      record.port = entry & 0xFF;
      MapEntryText mapped;
      if (u2aMode_ && ReadMapEntry(static_cast<size_t>(entry - 1), mapped)) record.portCode = mapped.name;
      record.identifyPending = true;
      StartIdentifyLocked(slot, false);
    } else {
      Paint(slot, kGrayTextColor, false);
    }
  }
}

void CMainPageSlots::Poll() {
  timers_.Poll([this](int id) { OnTimer(id); });
}

void CMainPageSlots::TakeIdentifyResults() {
  std::vector<IdentifyResult> results;
  {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    results.swap(results_);
  }
  std::lock_guard<std::mutex> lock(recordsMutex_);
  for (IdentifyResult& result : results) {
    Record& record = records_[static_cast<size_t>(result.slot - 1)];
    if (result.generation != record.generation) continue;  // a newer identify was started
    record.text = std::move(result.text);
    record.resultReady = true;
  }
}

void CMainPageSlots::ForgetPendingIdentify() {
  {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    results_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    for (Record& record : records_) {
      ++record.generation;  // results of identifies still running are stale
      record.resultReady = false;
    }
  }
  timers_.Kill(kTimerIdentify);
}

void CMainPageSlots::OnIdentifyTimer() {
  const int ticks = timers_.CountTick(kTimerIdentify);
  TakeIdentifyResults();
  bool allShown = true;
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    for (int slot = 1; slot <= kMappingRows; ++slot) {
      if (slotTable_.Get(slot) == 0) continue;
      Record& record = records_[static_cast<size_t>(slot - 1)];
      if (!record.text.empty() && record.resultReady) {
        const std::shared_ptr<plat::ColorEditModel>& box = boxes_[static_cast<size_t>(slot - 1)];
        box->SetText(record.text);
        box->SetStateText("");
        box->SetErrorCodeText("");
        box->SetErrorMessageText("");
        record.resultReady = false;
      }
      allShown = allShown && !record.text.empty();
    }
  }
  for (int slot = 1; slot <= kMappingRows; ++slot) boxes_[static_cast<size_t>(slot - 1)]->Invalidate();
  if (ticks <= kIdentifyTimerMaxTicks && !allShown) return;
  // Not while a result waits in the hand-over (handed over since the look above):
  // the next tick shows it. A result handed over later arms the timer again.
  std::lock_guard<std::mutex> lock(resultsMutex_);
  if (results_.empty()) timers_.Kill(kTimerIdentify);
}

void CMainPageSlots::OnRemovalTimer(int id) {
  if (timers_.CountTick(id) < kRemovalTimerTick) return;
  timers_.Kill(id);
  // The removals (and arrivals) seen before end first: the rows read are theirs.
  const uint64_t ticket = TakeMappingTurn();
  WaitMappingTurn(ticket);
  EndMappingTurn();
  const bool runsBoxes = removalDuringRun_ || g_bRunActive != 0;
  removalDuringRun_ = false;
  if (runsBoxes) return;  // the run writes each slot's verdict; none is emptied
  const std::array<bool, kMappingRows> empty = RowsWithoutDisk(id == kTimerUnmappedRemoval, mappingFile_);
  for (int row = 0; row < kMappingRows; ++row)
    if (empty[static_cast<size_t>(row)]) Paint(row + 1, kGrayTextColor, true);
  // An identify of a drive that is gone (one still asking a drive plugged back and
  // pulled again) shows nothing in the emptied box.
  std::lock_guard<std::mutex> lock(recordsMutex_);
  for (int row = 0; row < kMappingRows; ++row) {
    if (!empty[static_cast<size_t>(row)]) continue;
    ++records_[static_cast<size_t>(row)].generation;
    records_[static_cast<size_t>(row)].resultReady = false;
  }
}

void CMainPageSlots::OnTimer(int id) {
  switch (id) {
    case kTimerRunClock: {
      m_strElapsed = RunClockText((plat::NowMs() - m_runStart) / 1000);
      if (FinishedSlotsBeforeRunning() >= m_nActiveSlots) {
        timers_.Kill(kTimerRunClock);
        g_bRunActive = 0;
        if (onRunEnded) onRunEnded();
      }
      break;
    }
    case kTimerIdentify: OnIdentifyTimer(); break;
    case kTimerMappedRemoval:
    case kTimerUnmappedRemoval: OnRemovalTimer(id); break;
    case kTimerCustomMode: m_bCustomModeLabelEnabled = ((plat::NowMs() - m_runStart) / 1000) % 2 == 0; break;
    default: break;
  }
}

}  // namespace mainpage
