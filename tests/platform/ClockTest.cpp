// The real and the virtual clock, and the process-wide choice between them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "support/ScopedVirtualClock.h"

using namespace plat;

namespace {

TEST(RealClockTest, MonotonicMillisecondsAndSleep) {
  auto clock = MakeRealClock();
  uint64_t a = clock->NowMs();
  clock->SleepMs(30);
  uint64_t b = clock->NowMs();
  EXPECT_GE(b - a, 30u);
  EXPECT_LT(b - a, 20'000u) << "a bound a loaded machine meets, far below a sleep without end";
  clock->SleepMs(0);
  EXPECT_GE(clock->NowMs(), b);
}

// Device time a thread spends on the real clock may be slept later, in one sleep
// with what follows, but nothing the thread does next sees a time before its end:
// a read of the clock, a sleep, the device's own reading, or spending past the
// limit of what may be owed. (Lower bounds only: a late wake-up never fails it.)
TEST(RealClockTest, SpentDeviceTimeIsNeverSeenEarly) {
  using Steady = std::chrono::steady_clock;
  auto msSince = [](Steady::time_point t) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count());
  };
  struct Case {
    const char* what;
    uint32_t spentMs;  // in commands of 3 ms (the last one shorter)
    std::function<uint64_t(IClock&, uint64_t startMs, Steady::time_point start)> after;  // ms passed as seen
    uint64_t atLeastMs;
  };
  const Case cases[] = {
      {"NowMs", 30, [](IClock& c, uint64_t s, Steady::time_point) { return c.NowMs() - s; }, 30},
      {"TimelineNowMs", 30, [](IClock& c, uint64_t s, Steady::time_point) { return c.TimelineNowMs(3) - s; }, 30},
      {"DeviceNowMs (owed, not slept)", 30,
       [](IClock& c, uint64_t s, Steady::time_point) { return c.DeviceNowMs(3) - s; }, 30},
      {"SleepMs adds its own length", 30,
       [&](IClock& c, uint64_t, Steady::time_point t) {
         c.SleepMs(10);
         return msSince(t);
       },
       40},
      {"past the limit, slept at once", kMaxOwedDeviceMs + 10,
       [&](IClock&, uint64_t, Steady::time_point t) { return msSince(t); }, kMaxOwedDeviceMs},
  };
  auto clock = MakeRealClock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = Steady::now();
    const uint64_t startMs = clock->NowMs();
    for (uint32_t left = c.spentMs; left > 0; left -= std::min(left, 3u)) clock->SpendDeviceMs(std::min(left, 3u));
    EXPECT_GE(c.after(*clock, startMs, start), c.atLeastMs);
    clock->NowMs();  // nothing left owed for the next case
  }
}

// A wait that a stop may cut short: on the real clock it wakes when the event is
// raised (the 60 s wait ends long before), returns false at once when the event was
// raised before it, and otherwise takes its full length; virtual time sleeps in
// slices and sees an event raised during one of them (by an alarm) at its end.
TEST(RealClockTest, AWaitEndsWhenItsEventComes) {
  auto clock = MakeRealClock();
  WakeEvent event;
  auto waited = std::async(std::launch::async, [&] { return clock->SleepMsUnless(60'000, event); });
  clock->SleepMs(20);
  event.Raise();
  ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(waited.get());
  EXPECT_FALSE(clock->SleepMsUnless(60'000, event)) << "raised before the wait";

  WakeEvent quiet;
  const uint64_t before = clock->NowMs();
  EXPECT_TRUE(clock->SleepMsUnless(30, quiet));
  EXPECT_GE(clock->NowMs() - before, 30u);
}

TEST(VirtualClockTest, AWaitSeesItsEventBetweenSlices) {
  testsupport::ScopedVirtualClock vc;
  WakeEvent event;
  const uint64_t before = NowMs();
  EXPECT_TRUE(Clock().SleepMsUnless(250, event));
  EXPECT_EQ(NowMs() - before, 250u);
  Clock().SetAlarm(kCommonTimeline, NowMs() + 150, [&] { event.Raise(); });
  const uint64_t start = NowMs();
  EXPECT_FALSE(Clock().SleepMsUnless(1000, event));
  EXPECT_EQ(NowMs() - start, 2 * kWakeSliceMs) << "ends with the slice the event came in";
}

TEST(RealClockTest, CalendarTimeIsPlausible) {
  auto clock = MakeRealClock();
  for (CalendarTime t : {clock->LocalTime(), clock->UtcTime()}) {
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999);
    EXPECT_TRUE(t.dayOfWeek >= 0 && t.dayOfWeek <= 6);
  }
}

TEST(VirtualClockTest, SleepAdvancesAtOnceAndIsCounted) {
  VirtualClock clock(5000);
  auto before = std::chrono::steady_clock::now();
  clock.SleepMs(60'000);
  clock.SleepMs(250);
  // Not the minute asked for (a bound a loaded machine meets).
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  EXPECT_EQ(clock.NowMs(), 5000u + 60'250u);
  clock.Advance(1000);
  EXPECT_EQ(clock.NowMs(), 5000u + 61'250u);
  EXPECT_EQ(clock.TotalSleptMs(), 60'250u);
  EXPECT_EQ(clock.SleepCount(), 2u);
}

TEST(VirtualClockTest, CalendarFollowsVirtualTime) {
  VirtualClock clock(0, {2026, 12, 31, 23, 59, 58, 500, 4});
  CalendarTime t = clock.LocalTime();
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.millisecond, 500);
  EXPECT_EQ(t.dayOfWeek, 4);
  clock.SleepMs(1600);  // over midnight and the year's end
  t = clock.LocalTime();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.millisecond, 100);
  EXPECT_EQ(t.dayOfWeek, 5);
  EXPECT_EQ(clock.UtcTime().day, 1);
}

TEST(VirtualClockTest, ManyThreadsSleepingLoseNoTime) {
  VirtualClock clock(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) clock.SleepMs(3);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(clock.NowMs(), 24'000u);
  EXPECT_EQ(clock.SleepCount(), 8000u);
}

// Timelines: a thread bound to one moves only that one; meeting brings two to the
// later time; idle timelines follow the common one; alarms fire where the time
// reaches them.
TEST(VirtualClockTest, TimelinesKeepTheirOwnTime) {
  VirtualClock clock(1000);
  std::vector<uint64_t> fired;
  clock.SetAlarm(2, 1000 + 900'000, [&] { fired.push_back(2); });
  clock.SetAlarm(3, 1000 + 500, [&] { fired.push_back(3); });
  std::thread worker([&] {
    TimelineScope bound(2);
    EXPECT_EQ(CurrentTimeline(), 2);
    EXPECT_EQ(clock.NowMs(), 1000u) << "a new timeline starts at the common time";
    clock.SleepMs(900'000);
    EXPECT_EQ(fired, std::vector<uint64_t>{2}) << "fired on the sleeping thread";
    {
      TimelineScope other(3);
      EXPECT_EQ(ThreadsOnTimeline(2), 0);
      EXPECT_EQ(ThreadsOnTimeline(3), 1);
    }
    EXPECT_EQ(CurrentTimeline(), 2);
  });
  worker.join();
  EXPECT_EQ(clock.TimelineNowMs(2), 901'000u);
  EXPECT_EQ(clock.NowMs(), 1000u) << "the common timeline did not move";
  EXPECT_EQ(clock.TimelineNowMs(3), 1000u);

  // Idle timelines follow the common one; a bound one does not.
  std::atomic<bool> release{false};
  std::atomic<bool> bound{false};
  std::thread holder([&] {
    TimelineScope scope(4);
    EXPECT_EQ(clock.NowMs(), 1000u);
    bound = true;
    while (!release) std::this_thread::yield();
  });
  while (!bound) std::this_thread::yield();
  clock.SleepMs(700);
  release = true;
  holder.join();
  EXPECT_EQ(clock.TimelineNowMs(3), 1700u);
  EXPECT_EQ(fired, (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(clock.TimelineNowMs(4), 1000u) << "a timeline with a thread on it keeps its own time";
  EXPECT_EQ(clock.TimelineNowMs(2), 901'000u) << "ahead of the common time already";

  // Meeting: both sides take the later time.
  clock.Meet(2);
  EXPECT_EQ(clock.NowMs(), 901'000u);
  EXPECT_EQ(clock.TimelineNowMs(4), 901'000u) << "idle again, so it followed";

  // A cancelled alarm never fires.
  const uint64_t id = clock.SetAlarm(5, 950'000, [&] { fired.push_back(5); });
  clock.CancelAlarm(id);
  clock.Advance(100'000);
  EXPECT_EQ(fired.size(), 2u);
}

// Alarms that fall due in one step run in one batch; one cancelled by an
// earlier alarm of the batch (or by another thread meanwhile) never runs.
TEST(VirtualClockTest, AlarmCancelledWhileItsBatchRunsNeverFires) {
  VirtualClock clock(1000);
  std::vector<int> fired;
  uint64_t second = 0;
  clock.SetAlarm(6, 1100, [&] {
    fired.push_back(1);
    clock.CancelAlarm(second);
  });
  second = clock.SetAlarm(6, 1200, [&] { fired.push_back(2); });
  clock.SetAlarm(6, 1300, [&] { fired.push_back(3); });
  std::thread worker([&] {
    TimelineScope bound(6);
    clock.SleepMs(1000);
  });
  worker.join();
  EXPECT_EQ(fired, (std::vector<int>{1, 3}));
}

// The timer thread is held busy by a first alarm while a second, already due, is
// cancelled: however slow the machine, the cancel comes before the thread can
// take it, so it never fires; a third fires, on the timer thread.
TEST(RealClockTest, AlarmFiresOnTheTimerThread) {
  auto clock = MakeRealClock();
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  std::atomic<bool> busy{false};
  std::atomic<bool> fired{false};
  std::atomic<bool> cancelledFired{false};
  std::atomic<bool> firedHere{true};
  const std::thread::id here = std::this_thread::get_id();
  clock->SetAlarm(7, clock->NowMs(), [&busy, held] {
    busy = true;
    held.wait();
  });
  for (int i = 0; i < 10'000 && !busy; ++i) clock->SleepMs(1);
  const uint64_t now = clock->NowMs();
  const uint64_t cancelled = clock->SetAlarm(7, now, [&] { cancelledFired = true; });
  clock->CancelAlarm(cancelled);
  clock->SetAlarm(7, now, [&] {
    firedHere = std::this_thread::get_id() == here;
    fired = true;
  });
  release.set_value();
  ASSERT_TRUE(busy) << "the first alarm never ran";
  EXPECT_EQ(clock->TimelineNowMs(7) / 1000, clock->NowMs() / 1000) << "one time for every timeline";
  for (int i = 0; i < 10'000 && !fired; ++i) clock->SleepMs(1);
  ASSERT_TRUE(fired);
  EXPECT_FALSE(firedHere);
  EXPECT_FALSE(cancelledFired);
}

TEST(ProcessClockTest, ScopedVirtualClockReplacesTheProcessClock) {
  {
    testsupport::ScopedVirtualClock virt(42);
    EXPECT_EQ(NowMs(), 42u);
    SleepMs(10'000);  // returns at once
    EXPECT_EQ(NowMs(), 10'042u);
    EXPECT_EQ(virt->TotalSleptMs(), 10'000u);
    EXPECT_EQ(LocalTime().second, 10);
  }
  uint64_t a = NowMs();
  SleepMs(5);
  EXPECT_GE(NowMs() - a, 5u) << "the real clock is back";
}

TEST(ProcessClockTest, InstallingWhileOtherThreadsReadIsSafe) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        Clock().NowMs();
        SleepMs(0);
      }
    });
  for (int i = 0; i < 200; ++i) {
    SetClock(std::make_shared<VirtualClock>(static_cast<uint64_t>(i)));
    SetClock(nullptr);
  }
  stop = true;
  for (auto& th : readers) th.join();
  SUCCEED();
}

}  // namespace
