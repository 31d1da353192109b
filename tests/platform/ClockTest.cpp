// The real and the virtual clock, and the process-wide choice between them.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
  EXPECT_LT(b - a, 2000u);
  clock->SleepMs(0);
  EXPECT_GE(clock->NowMs(), b);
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
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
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
