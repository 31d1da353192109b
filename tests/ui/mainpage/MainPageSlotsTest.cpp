// The page's device-change path, identify hand-over and timers, with the
// enumeration and the identify replaced by the test: the page gate, the name
// rule, the greying after a removal, timer 3's end and the newest identify.
#include "ui/mainpage/MainPageSlots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "platform/Profile.h"
#include "run/RunState.h"
#include "support/ScopedVirtualClock.h"
#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

// Holds identify threads until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int calls = 0;
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};
struct OpenAtEnd {  // no identify thread outlives the gate, whatever fails
  Gate& gate;
  CMainPageSlots& slots;
  ~OpenAtEnd() {
    gate.Open();
    slots.WaitForThreads();
  }
};

class MainPageSlotsTest : public mainpagetest::MainPageFixture {
 protected:
  MainPageSlotsTest() : savedPage_(g_nCurrentPage.load()) {
    g_nCurrentPage = kMainPageNumber;
    MakeDirectoryPath(kMappingFolder);
    slots_.SetEnumerate([this] { ++enumerations_; });
    slots_.SetIdentify([](const IdentifyRequest& r) { return "DRIVE-" + std::to_string(r.port); });
  }
  ~MainPageSlotsTest() override {
    slots_.WaitForThreads();
    g_nCurrentPage = savedPage_;
  }
  // Moves the page's time by `ms` in steps of `step` and runs the due ticks.
  void Tick(uint64_t ms, uint64_t step = 100) {
    for (uint64_t t = 0; t < ms; t += step) {
      clock_->Advance(step);
      slots_.Poll();
    }
  }
  void MapSlots(std::initializer_list<std::pair<int, int>> entries) {
    SlotTable::Values table{};
    for (auto [slot, drive] : entries) table[static_cast<size_t>(slot)] = drive;
    slots_.Slots().Publish(table);
  }

  testsupport::ScopedVirtualClock clock_;
  CMainPageSlots slots_;
  int enumerations_ = 0;

 private:
  int savedPage_;
};

TEST_F(MainPageSlotsTest, ChangesWhileAnotherPageIsShownAreIgnored) {
  g_nCurrentPage = 3;
  slots_.OnDeviceChange(plat::DeviceChange::Arrival, "/sys/devices/usb1/1-1/block/sdb#{disk}");
  slots_.OnDeviceChange(plat::DeviceChange::Removal, "/sys/devices/usb1/1-1/block/sdb#{disk}");
  slots_.WaitForThreads();
  EXPECT_EQ(enumerations_, 0);
  EXPECT_EQ(slots_.ArrivedDevice(), "");
  EXPECT_FALSE(slots_.TimerArmed(kTimerMappedRemoval));
  g_nCurrentPage = kMainPageNumber;
  Tick(2000);
  EXPECT_FALSE(slots_.TimerArmed(kTimerIdentify)) << "nothing is replayed";
}

TEST_F(MainPageSlotsTest, ShortInterfaceNamesAreNotDisks) {
  slots_.OnDeviceChange(plat::DeviceChange::Arrival, "0123456789");
  slots_.WaitForThreads();
  EXPECT_EQ(enumerations_, 1) << "every change re-enumerates";
  EXPECT_EQ(slots_.ArrivedDevice(), "");
  slots_.OnDeviceChange(plat::DeviceChange::Arrival, "0123456789A");
  EXPECT_EQ(slots_.ArrivedDevice(), "0123456789A");
}

// The enumeration may ask a new disk whether it is a drive under test, which
// waits on the drive: a device change enumerates on its mapping thread, never on
// the thread that reports it (the window's).
TEST_F(MainPageSlotsTest, ADeviceChangeEnumeratesOffTheReportingThread) {
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  slots_.SetEnumerate([&] {
    std::lock_guard<std::mutex> lock(mutex);
    threads.push_back(std::this_thread::get_id());
  });
  slots_.OnDeviceChange(plat::DeviceChange::Arrival, "/sys/devices/usb1/1-1/block/sdb#{disk}");
  slots_.OnDeviceChange(plat::DeviceChange::Removal, "/sys/devices/usb1/1-1/block/sdb#{disk}");
  slots_.WaitForThreads();
  ASSERT_EQ(threads.size(), 2u);
  for (const std::thread::id& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(MainPageSlotsTest, RemovedSlotGreysOnTheTenthTick) {
  PortRowTable rows{};
  rows[0] = {"11", "LINK-1"};
  rows[1] = {"12", "LINK-2"};
  WritePortTable(kAutoMappingPath, rows);
  for (int slot : {1, 2}) {
    slots_.StatusBox(slot)->SetStatusColors(kBlackText, 0x00FF00);
    slots_.StatusBox(slot)->SetText("shown");
  }
  slots_.OnDeviceChange(plat::DeviceChange::Removal, "link-2");
  EXPECT_TRUE(slots_.TimerArmed(kTimerMappedRemoval));
  Tick(900);
  EXPECT_EQ(slots_.StatusBox(2)->GetText(), "shown") << "nine ticks";
  Tick(100);
  EXPECT_EQ(slots_.StatusBox(2)->GetText(), "");
  EXPECT_EQ(slots_.StatusBox(2)->GetStatusBackColor(), kGrayTextColor);
  EXPECT_EQ(slots_.StatusBox(1)->GetText(), "shown") << "its row still has a link";
  EXPECT_FALSE(slots_.TimerArmed(kTimerMappedRemoval));

  // Without a policy the removal timer is timer 5 and reads Symbolic_temp.
  slots_.Configure(true, kMappingNone, 8);
  plat::WritePrivateProfileString("Port0", "Symbolic_temp", "LINK-1", kAutoMappingPath);
  slots_.OnDeviceChange(plat::DeviceChange::Removal, "LINK-1");
  EXPECT_TRUE(slots_.TimerArmed(kTimerUnmappedRemoval));
  Tick(1000);
  EXPECT_EQ(slots_.StatusBox(1)->GetText(), "");
}

// A drive plugged back and pulled again while its identify still asks it: the
// removal empties its box, and the identify ends without painting "Error" there.
TEST_F(MainPageSlotsTest, ARemovalDropsTheIdentifyOfTheBoxItEmpties) {
  PortRowTable rows{};
  rows[1] = {"12", "LINK-2"};
  WritePortTable(kAutoMappingPath, rows);
  MapSlots({{2, 5}});
  Gate gate;
  OpenAtEnd openAtEnd{gate, slots_};
  slots_.SetIdentify([&](const IdentifyRequest&) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    ++gate.calls;
    gate.changed.wait(lock, [&] { return gate.open; });
    return std::string(kIdentifyError);
  });
  slots_.StartSlotIdentify(1);
  slots_.OnDeviceChange(plat::DeviceChange::Removal, "LINK-2");
  Tick(1000);
  ASSERT_EQ(slots_.StatusBox(2)->GetStatusBackColor(), kGrayTextColor);
  gate.Open();
  slots_.WaitForThreads();
  slots_.SetTimer(kTimerIdentify, 500);
  Tick(500, 500);
  EXPECT_EQ(slots_.StatusBox(2)->GetText(), "");
  EXPECT_EQ(gate.calls, 1) << "the identify was not asked again for a drive that is gone";
}

// A drive that drops off the bus during a run and comes back: the slot's box
// keeps what the run wrote, whether the run is still under way at the removal
// timer's tenth tick or ended just before it; the return is placed, not
// identified. After the run a removal empties the box again.
TEST_F(MainPageSlotsTest, ADriveLeavingDuringARunLeavesItsVerdict) {
  struct RunFlag {
    ~RunFlag() { g_bRunActive = 0; }
  } resetAtEnd;
  PortRowTable rows{};
  rows[0] = {"11", "LINK-1"};
  WritePortTable(kAutoMappingPath, rows);
  MapSlots({{1, 1}});
  int identifies = 0;
  slots_.SetIdentify([&](const IdentifyRequest&) {
    ++identifies;
    return std::string("Error");
  });
  for (const bool endsBeforeTheTick : {false, true}) {
    SCOPED_TRACE(endsBeforeTheTick ? "run ends before the tick" : "run under way at the tick");
    WritePortTable(kAutoMappingPath, rows);
    g_bRunActive = 1;
    slots_.StatusBox(1)->SetText("1*I_T08");
    slots_.OnDeviceChange(plat::DeviceChange::Removal, "link-1");
    slots_.StartSlotIdentify(0);  // the drive is back while the run goes on
    slots_.WaitForThreads();
    Tick(500);
    if (endsBeforeTheTick) g_bRunActive = 0;
    Tick(500);
    EXPECT_FALSE(slots_.TimerArmed(kTimerMappedRemoval));
    Tick(1000);
    EXPECT_EQ(slots_.StatusBox(1)->GetText(), "1*I_T08");
    EXPECT_EQ(identifies, 0);
  }
  g_bRunActive = 0;
  slots_.OnDeviceChange(plat::DeviceChange::Removal, "link-1");
  Tick(1000);
  EXPECT_EQ(slots_.StatusBox(1)->GetText(), "") << "a removal after the run empties the box";
}

TEST_F(MainPageSlotsTest, IdentifyTimerShowsResultsAndStopsAfterElevenTicks) {
  MapSlots({{1, 4}, {3, 7}});
  slots_.StartAllSlotIdentify();
  EXPECT_EQ(slots_.StatusBox(1)->GetStatusBackColor(), kIdentifyBackColor);
  EXPECT_EQ(slots_.StatusBox(2)->GetStatusBackColor(), kGrayTextColor);
  slots_.WaitForThreads();
  Tick(500, 500);
  EXPECT_EQ(slots_.StatusBox(1)->GetText(), "DRIVE-4");
  EXPECT_EQ(slots_.StatusBox(3)->GetText(), "DRIVE-7");
  EXPECT_FALSE(slots_.TimerArmed(kTimerIdentify)) << "every mapped slot has its text";

  // A drive that gives no text keeps the timer going for 11 ticks.
  slots_.SetIdentify([](const IdentifyRequest&) { return std::string(); });
  slots_.StartAllSlotIdentify();
  slots_.WaitForThreads();
  Tick(10 * 500, 500);
  EXPECT_TRUE(slots_.TimerArmed(kTimerIdentify));
  Tick(500, 500);
  EXPECT_FALSE(slots_.TimerArmed(kTimerIdentify));
}

TEST_F(MainPageSlotsTest, OnlyTheNewestIdentifyOfASlotIsShown) {
  MapSlots({{2, 5}});
  Gate gate;
  OpenAtEnd openAtEnd{gate, slots_};
  slots_.SetIdentify([&](const IdentifyRequest&) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    const int call = ++gate.calls;
    gate.changed.notify_all();
    if (call == 1) gate.changed.wait(lock, [&] { return gate.open; });  // the older one is slow
    return "IDENTIFY-" + std::to_string(call);
  });
  slots_.StartAllSlotIdentify();
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.changed.wait(lock, [&] { return gate.calls == 1; });
  }
  slots_.StartAllSlotIdentify();
  // Until the newer identify has handed its result over (the older one waits).
  for (int round = 0; round < 100000 && slots_.StatusBox(2)->GetText() != "IDENTIFY-2"; ++round) {
    slots_.SetTimer(kTimerIdentify, 500);
    Tick(500, 500);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(slots_.StatusBox(2)->GetText(), "IDENTIFY-2");
  gate.Open();
  slots_.WaitForThreads();
  slots_.SetTimer(kTimerIdentify, 500);
  Tick(500, 500);
  EXPECT_EQ(slots_.StatusBox(2)->GetText(), "IDENTIFY-2") << "the older result came last and is dropped";
  EXPECT_EQ(slots_.SlotText(2), "IDENTIFY-2");
}

// An identify whose result comes after timer 3 has ended is still shown: a drive
// pulled while the Scan identified it (its box "Error") and plugged back, whose
// slot held that text when the arrival's identify began (the timer's first tick
// saw every slot with a text and ended it), and a drive slower than the timer's
// eleven ticks.
TEST_F(MainPageSlotsTest, AnIdentifyEndingAfterTheTimerIsShown) {
  MapSlots({{1, 3}, {2, 5}});
  slots_.SetIdentify([](const IdentifyRequest&) { return std::string(kIdentifyError); });
  slots_.StartAllSlotIdentify();
  slots_.WaitForThreads();
  Tick(500, 500);
  ASSERT_EQ(slots_.StatusBox(1)->GetText(), kIdentifyError);
  ASSERT_FALSE(slots_.TimerArmed(kTimerIdentify));
  for (const uint64_t heldMs : {uint64_t{500}, uint64_t{20000}}) {
    SCOPED_TRACE(heldMs);
    Gate gate;
    OpenAtEnd openAtEnd{gate, slots_};
    slots_.SetIdentify([&](const IdentifyRequest& r) {
      std::unique_lock<std::mutex> lock(gate.mutex);
      gate.changed.wait(lock, [&] { return gate.open; });
      return "DRIVE-" + std::to_string(r.port) + "-" + std::to_string(heldMs);
    });
    slots_.StartSlotIdentify(0);  // the drive is back
    Tick(heldMs, 500);            // its identify still runs
    EXPECT_FALSE(slots_.TimerArmed(kTimerIdentify)) << "the timer ended before the result came";
    gate.Open();
    slots_.WaitForThreads();
    Tick(500, 500);
    EXPECT_EQ(slots_.StatusBox(1)->GetText(), "DRIVE-3-" + std::to_string(heldMs));
    EXPECT_EQ(slots_.StatusBox(2)->GetText(), kIdentifyError) << "another slot's box is left as it was";
    EXPECT_FALSE(slots_.TimerArmed(kTimerIdentify)) << "every mapped slot has its text";
  }
}

// A run that begins while identify results are on their way: neither the results
// already handed over nor those of identifies still running paint the slots.
TEST_F(MainPageSlotsTest, ARunDropsTheIdentifyResultsOnTheirWay) {
  MapSlots({{1, 3}, {2, 5}});
  slots_.StartAllSlotIdentify();
  slots_.WaitForThreads();  // both results wait in the hand-over
  slots_.StatusBox(1)->SetText("RUNNING");
  slots_.ForgetPendingIdentify();
  EXPECT_FALSE(slots_.TimerArmed(kTimerIdentify));
  slots_.StartSlotIdentify(1);  // slot 2: an identify that begins after the run's start is shown
  slots_.WaitForThreads();
  slots_.SetTimer(kTimerIdentify, 500);
  Tick(500, 500);
  EXPECT_EQ(slots_.StatusBox(1)->GetText(), "RUNNING");
  EXPECT_EQ(slots_.SlotText(1), "");
  EXPECT_EQ(slots_.StatusBox(2)->GetText(), "DRIVE-5");
}

TEST_F(MainPageSlotsTest, RunClockAndEndOfRun) {
  EXPECT_EQ(RunClockText(0), "00:00:00");
  EXPECT_EQ(RunClockText(3 * 3600 + 25 * 60 + 7), "03:25:07");
  EXPECT_EQ(RunClockText(61 * 3600 + 59), "01:00:59") << "hours modulo 60";

  g_SlotState.SetAll(-1);
  for (int slot = 1; slot <= 3; ++slot) g_SlotState.Set(slot, 2);
  slots_.m_runStart = clock_->NowMs();
  slots_.m_nActiveSlots = 3;
  int ended = 0;
  slots_.onRunEnded = [&] { ++ended; };
  slots_.SetTimer(kTimerRunClock, 1000);
  Tick(3000, 1000);
  EXPECT_EQ(slots_.m_strElapsed, "00:00:03");
  g_SlotState.Set(1, 1);
  g_SlotState.Set(2, 0);
  Tick(1000, 1000);
  EXPECT_EQ(ended, 0) << "slot 3 still runs";
  g_SlotState.Set(3, 1);
  Tick(1000, 1000);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(slots_.TimerArmed(kTimerRunClock));
  g_SlotState.SetAll(-1);
}

}  // namespace
