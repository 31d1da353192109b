// The main page's slots without the window: the device-change path, the port
// mapping threads and the slot identify threads, the page timers 2 to 6, and the
// state the window paints (one status-box model and one progress value a slot).
//
// Threads: OnDeviceChange, Poll and OnTimer run on the UI thread; the Scan's
// rebuild runs on a worker the page waits for (RunOffWindowThread). Every
// enumeration runs off the UI thread: a device change starts a mapping thread
// that enumerates and places or unlinks the disk. The mapping thread (for an
// arrival) or the Scan starts one identify thread a slot. Identify threads hand their
// results over as (slot, generation, text) through a queue; timer 3 takes them on
// the UI thread and keeps only the newest generation of each slot. The slot table
// and g_SlotPort are published whole (SlotTables.h).
//
// In tester mode an arrival changes neither the slot table nor g_SlotPort and
// identifies nothing: the slot table belongs to the tester boards there (the file
// bookkeeping and the greying after a removal still happen).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/ProgressTarget.h"
#include "platform/ColorEditModel.h"
#include "platform/DeviceChangeWatcher.h"
#include "ui/mainpage/PageTimers.h"
#include "ui/mainpage/PortMapping.h"
#include "ui/mainpage/SlotIdentify.h"
#include "ui/mainpage/SlotTables.h"
#include "ui/mainpage/ToolSettings.h"

namespace mainpage {

inline constexpr int kPageSlots = 48;
inline constexpr int kMainPageNumber = 1;

// Status-box colours (text, background) as COLORREF values.
inline constexpr plat::ColorRef kBlackText = 0x000000;
inline constexpr plat::ColorRef kIdentifyBackColor = 0xFF6400;  // blue: RGB 0, 100, 255
inline constexpr plat::ColorRef kGrayTextColor = 0x6D6D6D;      // the system's grey text colour

enum PageTimerId : int {
  kTimerRunClock = 2,
  kTimerIdentify = 3,
  kTimerMappedRemoval = 4,
  kTimerUnmappedRemoval = 5,
  kTimerCustomMode = 6,
};
inline constexpr uint32_t kIdentifyTimerMs = 500;
inline constexpr uint32_t kRemovalTimerMs = 100;
inline constexpr int kIdentifyTimerMaxTicks = 10;  // stops on the tick after
// A drive that has just arrived may still be in its start, busy and answering no
// command: its identify is asked again every kArrivalIdentifyRetryMs until it
// answers, for at most kArrivalStartLimitMs (a start and the jump after it).
inline constexpr uint32_t kArrivalIdentifyRetryMs = 500;
inline constexpr uint64_t kArrivalStartLimitMs = 20000;
inline constexpr int kRemovalTimerTick = 10;

// 1 from the start of each run pass; Start clears it when the run is over, and
// timer 2 when it sees every active slot finished.
extern std::atomic<int> g_bRunActive;

// "%02d:%02d:%02d" of the elapsed seconds: hours modulo 60, minutes, seconds.
std::string RunClockText(uint64_t elapsedSeconds);
// Walks the slot states from slot 1 up to the first slot still running (2) and
// counts the slots that passed (1) or failed (0) before it.
int FinishedSlotsBeforeRunning();

class CMainPageSlots {
 public:
  CMainPageSlots();
  ~CMainPageSlots();  // waits for the page's threads
  CMainPageSlots(const CMainPageSlots&) = delete;
  CMainPageSlots& operator=(const CMainPageSlots&) = delete;

  void Configure(bool u2aMode, int mappingPolicy, int slotNumber);
  // Replacements for tests: the enumeration that refills g_RootDevice (default:
  // the device-enumeration library), the identify of one slot (default
  // IdentifySlot) and the mapping file.
  void SetEnumerate(std::function<void()> enumerate);
  void SetIdentify(std::function<std::string(const IdentifyRequest&)> identify);
  void SetMappingFile(std::string file);

  // What the window paints; slot 1..48.
  const std::shared_ptr<plat::ColorEditModel>& StatusBox(int slot) const;
  int Progress(int slot) const;
  // The slot's progress position, which the slot's run worker sets.
  CProgressTarget* ProgressTarget(int slot);
  SlotTable& Slots() { return slotTable_; }
  const std::string& ArrivedDevice() const { return arrivedDevice_; }
  // The identify text of a slot's record (UI thread).
  std::string SlotText(int slot) const;

  // WM_DEVICECHANGE: ignored unless the main page is the page shown; otherwise
  // a mapping thread re-enumerates (never the calling thread: the enumeration may
  // ask a new disk whether it is a drive under test), then an arrival with an
  // interface name of more than 10 characters is placed, and a removal empties
  // its row.
  // While a run is under way (g_bRunActive) the boxes are the run's: a removal
  // reported then empties none, and an arrival is placed but not identified, so
  // a drive that drops off the bus and comes back keeps its slot's verdict.
  void OnDeviceChange(plat::DeviceChange change, const std::string& interfaceName);

  // Scan in U2A mode: rebuild the mapping, publish the tables, grey every box.
  // A drive the mapping puts beyond the page's slot count is not given a slot.
  // It enumerates, which asks each new disk whether it is a drive under test:
  // call it on a worker, never on the window's thread. A mapping file that
  // MappingRefusal refuses maps nothing (empty tables, false, Refusal() says why).
  bool RebuildMapping();
  // Why the mapping file cannot map (mapping by drive number in U2A mode, two
  // rows that hold one port: MappingRowCheck.h); empty when it can. Start checks
  // it too.
  std::string MappingRefusal() const;
  // The last rebuild's refusal; empty when it mapped.
  std::string Refusal() const;
  // What the last rebuild left alone, in words: the disks that are not drives
  // under test ("/dev/sdc (not a drive under test: ...)") and the drives beyond
  // the page's slots ("slot 9 (/dev/sdk): beyond the page's 8 slots").
  std::vector<std::string> LeftAlone() const;
  void StartAllSlotIdentify();
  // The identify of row `row` (slot row + 1) with the record's port: an arrival's,
  // which waits for the drive's start (kArrivalStartLimitMs) while the slot's
  // identify is the newest and no run has begun.
  void StartSlotIdentify(int row);

  // A run takes the slots (UI thread): identify results still on their way are
  // dropped, so none paints over a slot's run state.
  void ForgetPendingIdentify();

  // Runs the due timer ticks (UI thread).
  void Poll();
  void OnTimer(int id);
  void SetTimer(int id, uint32_t periodMs) { timers_.Set(id, periodMs); }
  void KillTimer(int id) { timers_.Kill(id); }
  bool TimerArmed(int id) const { return timers_.Armed(id); }

  // Run clock (timer 2) and the "Custom Mode" label (timer 6).
  uint64_t m_runStart = 0;
  int m_nActiveSlots = 0;
  std::string m_strElapsed = "00:00:00";
  bool m_bCustomModeLabelEnabled = true;
  // Timer 2 saw every active slot finish. The pool may still be draining: this is
  // no signal to enable Start or Scan (the start controller's end is).
  std::function<void()> onRunEnded;

  // Waits until every mapping and identify thread of the page has ended.
  void WaitForThreads();

 private:
  struct Record {
    int port = 0;
    std::string portCode;  // U2A: the location code of the port the slot was placed from
    bool resultReady = false;
    bool identifyPending = false;
    std::string text;
    uint64_t generation = 0;
  };
  struct IdentifyResult {
    int slot;
    uint64_t generation;
    std::string text;
  };

  void StartThread(std::function<void()> body);
  // Mapping work (an arrival's placing, a Scan's rebuild) runs one at a time in the
  // order it was asked for, so tables from an older enumeration never replace
  // those of a newer one.
  uint64_t TakeMappingTurn();
  void WaitMappingTurn(uint64_t ticket);
  void EndMappingTurn();
  // In the caller's mapping turn, which it ends.
  void PlaceArrival(MapEntries map, std::string arrived);
  // `arrival`: the drive may still be in its start.
  void StartIdentifyLocked(int slot, bool arrival);
  // The slot's identify of `generation` is still wanted (not replaced, no run, the
  // page not closing).
  bool IdentifyWanted(int slot, uint64_t generation) const;
  void TakeIdentifyResults();
  void OnIdentifyTimer();
  void OnRemovalTimer(int id);
  void Paint(int slot, plat::ColorRef back, bool clearText);

  std::array<std::shared_ptr<plat::ColorEditModel>, kPageSlots> boxes_;
  std::array<CProgressPosition, kPageSlots> progress_;
  SlotTable slotTable_;
  CPageTimers timers_;
  std::string arrivedDevice_;

  std::atomic<bool> u2aMode_{true};
  std::atomic<int> policy_{kMappingByHub};
  // A removal reported while a run was under way (UI thread): its timer tick
  // leaves the boxes to the run, which writes each slot's verdict.
  bool removalDuringRun_ = false;
  std::atomic<int> slotNumber_{8};
  std::atomic<bool> closing_{false};
  std::string mappingFile_ = kAutoMappingPath;
  std::function<void()> enumerate_;
  std::function<std::string(const IdentifyRequest&)> identify_;
  std::vector<std::string> leftAlone_;  // under recordsMutex_
  std::string refusal_;                 // under recordsMutex_

  mutable std::mutex recordsMutex_;
  std::array<Record, kPageSlots> records_;
  std::mutex resultsMutex_;
  std::vector<IdentifyResult> results_;

  std::mutex mappingMutex_;
  std::condition_variable mappingTurn_;
  uint64_t nextTicket_ = 0;
  uint64_t serving_ = 0;

  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
};

}  // namespace mainpage
