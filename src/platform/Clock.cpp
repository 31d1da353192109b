#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

namespace {

CalendarTime FromTm(const tm& t, int ms) {
  return CalendarTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                      t.tm_min,         t.tm_sec,     ms,        t.tm_wday};
}

class RealClock final : public IClock {
 public:
  uint64_t NowMs() override {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1'000'000u;
  }
  void SleepMs(uint32_t ms) override {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
    if (until.tv_nsec >= 1'000'000'000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1'000'000'000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
  CalendarTime LocalTime() override { return Calendar(false); }
  CalendarTime UtcTime() override { return Calendar(true); }

 private:
  static CalendarTime Calendar(bool utc) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    if (utc)
      gmtime_r(&now.tv_sec, &t);
    else
      localtime_r(&now.tv_sec, &t);
    return FromTm(t, static_cast<int>(now.tv_nsec / 1'000'000L));
  }
};

// Every clock ever installed stays alive for the life of the process, so that a
// reference handed out by Clock() never dangles while another thread installs a
// new one. Clocks are installed a handful of times (once per test at most).
std::mutex g_installMutex;
std::vector<std::shared_ptr<IClock>>& Installed() {
  static auto* installed = new std::vector<std::shared_ptr<IClock>>;
  return *installed;
}
IClock& RealClockInstance() {
  static auto* real = new RealClock;
  return *real;
}
std::atomic<IClock*> g_current{nullptr};

}  // namespace

IClock& Clock() {
  IClock* c = g_current.load(std::memory_order_acquire);
  return c ? *c : RealClockInstance();
}

void SetClock(std::shared_ptr<IClock> clock) {
  std::lock_guard lock(g_installMutex);
  IClock* raw = clock.get();
  if (clock) Installed().push_back(std::move(clock));
  g_current.store(raw, std::memory_order_release);
}

std::shared_ptr<IClock> MakeRealClock() { return std::make_shared<RealClock>(); }

// ---- VirtualClock ----

struct VirtualClock::State {
  std::mutex mutex;
  uint64_t startMs = 0;
  uint64_t nowMs = 0;
  time_t startSeconds = 0;  // calendar start as seconds of a UTC-like count
  int startMillisecond = 0;
  uint64_t sleptMs = 0;
  uint64_t sleeps = 0;
};

VirtualClock::VirtualClock(uint64_t startMs, CalendarTime start) : state_(std::make_shared<State>()) {
  state_->startMs = startMs;
  state_->nowMs = startMs;
  tm t{};
  t.tm_year = start.year - 1900;
  t.tm_mon = start.month - 1;
  t.tm_mday = start.day;
  t.tm_hour = start.hour;
  t.tm_min = start.minute;
  t.tm_sec = start.second;
  state_->startSeconds = timegm(&t);
  state_->startMillisecond = start.millisecond;
}

uint64_t VirtualClock::NowMs() {
  std::lock_guard lock(state_->mutex);
  return state_->nowMs;
}

void VirtualClock::SleepMs(uint32_t ms) {
  {
    std::lock_guard lock(state_->mutex);
    state_->nowMs += ms;
    state_->sleptMs += ms;
    state_->sleeps += 1;
  }
  // Lets other threads run, so that loops polling virtual time still see progress.
  std::this_thread::yield();
}

CalendarTime VirtualClock::LocalTime() {
  uint64_t elapsed;
  time_t startSeconds;
  int startMs;
  {
    std::lock_guard lock(state_->mutex);
    elapsed = state_->nowMs - state_->startMs;
    startSeconds = state_->startSeconds;
    startMs = state_->startMillisecond;
  }
  uint64_t totalMs = elapsed + static_cast<uint64_t>(startMs);
  time_t seconds = startSeconds + static_cast<time_t>(totalMs / 1000u);
  tm t{};
  gmtime_r(&seconds, &t);
  return FromTm(t, static_cast<int>(totalMs % 1000u));
}

// Virtual time has no time zone: local and UTC calendar times are the same.
CalendarTime VirtualClock::UtcTime() { return LocalTime(); }

void VirtualClock::Advance(uint64_t ms) {
  std::lock_guard lock(state_->mutex);
  state_->nowMs += ms;
}

uint64_t VirtualClock::TotalSleptMs() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleptMs;
}

uint64_t VirtualClock::SleepCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleeps;
}

}  // namespace plat
