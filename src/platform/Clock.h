// Time. Every wait in the tool goes through the injectable clock: real monotonic
// time in the program, virtual time in tests (sleep advances at once).
#pragma once

#include <cstdint>
#include <memory>

namespace plat {

struct CalendarTime {
  int year, month, day, hour, minute, second, millisecond, dayOfWeek;
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint64_t NowMs() = 0;               // monotonic milliseconds
  virtual void SleepMs(uint32_t ms) = 0;
  virtual CalendarTime LocalTime() = 0;
  virtual CalendarTime UtcTime() = 0;
};

IClock& Clock();
// Installs `clock` for the whole process (nullptr restores the real clock).
void SetClock(std::shared_ptr<IClock> clock);

// Shorthands on the installed clock.
inline uint64_t NowMs() { return Clock().NowMs(); }
inline void SleepMs(uint32_t ms) { Clock().SleepMs(ms); }
inline CalendarTime LocalTime() { return Clock().LocalTime(); }

std::shared_ptr<IClock> MakeRealClock();

// Virtual time for tests: SleepMs advances the time at once; thread-safe.
class VirtualClock : public IClock {
 public:
  explicit VirtualClock(uint64_t startMs = 1'000'000, CalendarTime start = {2026, 12, 12, 10, 0, 0, 0, 6});
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  CalendarTime LocalTime() override;
  CalendarTime UtcTime() override;
  void Advance(uint64_t ms);
  uint64_t TotalSleptMs() const;
  uint64_t SleepCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace plat
