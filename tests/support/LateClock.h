// A clock whose every sleep wakes a fixed time later than asked, as sleeps on a
// loaded machine do, on virtual time underneath (so nothing waits). It is not a
// VirtualClock: code that treats virtual time apart sees a real clock's lateness.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Clock.h"

namespace testsupport {

class LateClock : public plat::IClock {
 public:
  explicit LateClock(uint32_t lateMs) : lateMs_(lateMs) {}
  uint64_t NowMs() override { return time_->NowMs(); }
  void SleepMs(uint32_t ms) override {
    ++sleeps_;
    time_->SleepMs(ms + lateMs_);
  }
  plat::CalendarTime LocalTime() override { return time_->LocalTime(); }
  plat::CalendarTime UtcTime() override { return time_->UtcTime(); }
  uint64_t TimelineNowMs(int timeline) override { return time_->TimelineNowMs(timeline); }
  void Meet(int timeline) override { time_->Meet(timeline); }
  uint64_t SetAlarm(int timeline, uint64_t atMs, std::function<void()> action) override {
    return time_->SetAlarm(timeline, atMs, std::move(action));
  }
  void CancelAlarm(uint64_t id) override { time_->CancelAlarm(id); }
  uint64_t Sleeps() const { return sleeps_; }

 private:
  const uint32_t lateMs_;
  std::shared_ptr<plat::VirtualClock> time_ = std::make_shared<plat::VirtualClock>();
  uint64_t sleeps_ = 0;
};

// Installs a LateClock for the scope; the clock before it is not kept (the real
// clock is back afterwards, as with ScopedVirtualClock).
class ScopedLateClock {
 public:
  explicit ScopedLateClock(uint32_t lateMs) : clock_(std::make_shared<LateClock>(lateMs)) { plat::SetClock(clock_); }
  ~ScopedLateClock() { plat::SetClock(nullptr); }
  ScopedLateClock(const ScopedLateClock&) = delete;
  ScopedLateClock& operator=(const ScopedLateClock&) = delete;
  LateClock& clock() { return *clock_; }

 private:
  std::shared_ptr<LateClock> clock_;
};

}  // namespace testsupport
