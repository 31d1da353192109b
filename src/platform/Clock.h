// Time. Every wait in the tool goes through the injectable clock: real monotonic
// time in the program, virtual time in tests (sleep advances at once).
//
// Timelines. Under virtual time each slot of a line keeps a time of its own, so
// that a wait on one slot never ages another and a run gives the same result on
// any number of threads. A thread works on one timeline at a time: the common
// timeline (0) unless a TimelineScope binds it to another (a worker binds to the
// timeline of the slot it works, slot n on timeline n). NowMs and SleepMs read
// and move the calling thread's timeline.
//   - A command to a slot carries time both ways: the device calls Meet(slot),
//     which brings the caller's timeline and the slot's to the later of the two.
//     A thread bound to the slot's own timeline never jumps.
//   - A timeline no thread is bound to follows the common timeline when that
//     moves ahead of it (a drive left alone ages with the test that waits).
//   - A timeline made on first use starts at the common time.
// The real clock has one time for every timeline: binding and meeting change
// nothing there, and alarms fire on a timer thread.
//
// Device time on the real clock. A simulated device's time (SpendDeviceMs) is not
// slept at once: the calling thread owes it, and sleeps once toward the end of all
// it owes when that reaches kMaxOwedDeviceMs, when it reads the clock (NowMs,
// TimelineNowMs, LocalTime, UtcTime: the thread never sees a time before the end
// of the device time it spent), or, in one sleep with its own length, when it
// sleeps. A run of short commands so costs one wake-up in place of one each, and
// what the thread computes meanwhile runs while its device time passes. Other
// threads see the real time; a device reads its time with DeviceNowMs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {

struct CalendarTime {
  int year, month, day, hour, minute, second, millisecond, dayOfWeek;
};

inline constexpr int kCommonTimeline = 0;

// The timeline the calling thread works on.
int CurrentTimeline();
// Number of threads bound to `timeline` now (by TimelineScope).
int ThreadsOnTimeline(int timeline);

// Binds the calling thread to `timeline` for the scope's life; the thread's
// previous timeline is back afterwards.
class TimelineScope {
 public:
  explicit TimelineScope(int timeline);
  ~TimelineScope();
  TimelineScope(const TimelineScope&) = delete;
  TimelineScope& operator=(const TimelineScope&) = delete;

 private:
  int previous_;
};

// An event that cuts a wait short (a run's stop request): raised once, for good.
class WakeEvent {
 public:
  void Raise();
  bool Raised() const { return raised_.load(std::memory_order_acquire); }
  // Waits until the monotonic clock reaches `untilNs` (nanoseconds) or the event is
  // raised; false when it was raised.
  bool WaitUntilNs(int64_t untilNs);

 private:
  std::mutex mutex_;
  std::condition_variable raisedCv_;
  std::atomic<bool> raised_{false};
};

// Slices of IClock::SleepMsUnless where the clock cannot wait on the event itself.
inline constexpr uint32_t kWakeSliceMs = 100;

class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint64_t NowMs() = 0;  // monotonic milliseconds of the caller's timeline
  virtual void SleepMs(uint32_t ms) = 0;
  virtual CalendarTime LocalTime() = 0;
  virtual CalendarTime UtcTime() = 0;

  // The time of `timeline`, read without moving anything.
  virtual uint64_t TimelineNowMs(int timeline) = 0;
  // Brings the caller's timeline and `timeline` to the later of their times.
  virtual void Meet(int timeline) = 0;
  // Runs `action` once, when `timeline` reaches `atMs`: on the thread that moves
  // the timeline there (virtual time) or on a timer thread (real time). The
  // action runs with no lock of the clock held. Returns an id for CancelAlarm.
  virtual uint64_t SetAlarm(int timeline, uint64_t atMs, std::function<void()> action) = 0;
  // Drops an alarm that has not fired; an alarm already firing completes.
  virtual void CancelAlarm(uint64_t id) = 0;

  // Sleeps `ms` unless `event` is raised first; false when it was (at once when it
  // already was). Here in slices of at most kWakeSliceMs, each toward the wait's own
  // end (a slice that wakes late shortens the next), the event looked at between
  // them; the real clock wakes once, at the end or when the event comes.
  virtual bool SleepMsUnless(uint32_t ms, WakeEvent& event);

  // Time a simulated device spends on the calling thread's behalf (a command's
  // duration). Here a sleep; the real clock lets the thread owe it (see there).
  virtual void SpendDeviceMs(uint32_t ms) { SleepMs(ms); }
  // The time of `timeline` as a simulated device on it sees it: with what the
  // calling thread owes (SpendDeviceMs) counted as spent.
  virtual uint64_t DeviceNowMs(int timeline) { return TimelineNowMs(timeline); }
};

IClock& Clock();
// Installs `clock` for the whole process (nullptr restores the real clock).
void SetClock(std::shared_ptr<IClock> clock);

// Shorthands on the installed clock.
inline uint64_t NowMs() { return Clock().NowMs(); }
inline void SleepMs(uint32_t ms) { Clock().SleepMs(ms); }
inline CalendarTime LocalTime() { return Clock().LocalTime(); }
// `t` moved on by `seconds` on the calendar (minutes, hours, days, months and years
// carried; milliseconds kept).
CalendarTime SecondsLater(const CalendarTime& t, int seconds);

std::shared_ptr<IClock> MakeRealClock();
// The most device time a thread owes on the real clock before it sleeps it off: a
// wake-up costs a sleeping thread some 100 us of CPU on a virtual machine, so a
// slot's run of 2 ms commands sleeps once a quarter of a second.
inline constexpr uint32_t kMaxOwedDeviceMs = 250;

// Virtual time for tests: SleepMs advances the caller's timeline at once;
// thread-safe.
class VirtualClock : public IClock {
 public:
  explicit VirtualClock(uint64_t startMs = 1'000'000, CalendarTime start = {2026, 12, 12, 10, 0, 0, 0, 6});
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  CalendarTime LocalTime() override;
  CalendarTime UtcTime() override;
  uint64_t TimelineNowMs(int timeline) override;
  void Meet(int timeline) override;
  uint64_t SetAlarm(int timeline, uint64_t atMs, std::function<void()> action) override;
  void CancelAlarm(uint64_t id) override;
  // Moves the caller's timeline ahead (as a sleep does, without counting it).
  void Advance(uint64_t ms);
  // Sleeps of every timeline together.
  uint64_t TotalSleptMs() const;
  uint64_t SleepCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace plat
