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
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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

class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint64_t NowMs() = 0;               // monotonic milliseconds of the caller's timeline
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
};

IClock& Clock();
// Installs `clock` for the whole process (nullptr restores the real clock).
void SetClock(std::shared_ptr<IClock> clock);

// Shorthands on the installed clock.
inline uint64_t NowMs() { return Clock().NowMs(); }
inline void SleepMs(uint32_t ms) { Clock().SleepMs(ms); }
inline CalendarTime LocalTime() { return Clock().LocalTime(); }

std::shared_ptr<IClock> MakeRealClock();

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
