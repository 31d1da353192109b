#include "platform/Clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace plat {

namespace {

CalendarTime FromTm(const tm& t, int ms) {
  return CalendarTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, t.tm_wday};
}

// The calendar fields of `c` as seconds of the epoch, taken as UTC (virtual time
// and the calendar steps have no time zone).
time_t CalendarSeconds(const CalendarTime& c) {
  tm t{};
  t.tm_year = c.year - 1900;
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_hour = c.hour;
  t.tm_min = c.minute;
  t.tm_sec = c.second;
  return timegm(&t);
}

// Which timeline each thread works on, and how many threads are bound to each.
thread_local int t_timeline = kCommonTimeline;
std::mutex& BindingMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<int, int>& Bindings() {
  static auto* b = new std::map<int, int>;
  return *b;
}

uint64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1'000'000u;
}

// Alarms of the real clock: one timer thread for the process, started with the
// first alarm and never stopped (its state outlives every clock).
class AlarmThread {
 public:
  static AlarmThread& Instance() {
    static auto* instance = new AlarmThread;
    return *instance;
  }
  uint64_t Add(uint64_t atMs, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    const uint64_t id = nextId_++;
    alarms_.emplace(std::make_pair(atMs, id), std::move(action));
    wake_.notify_all();
    return id;
  }
  void Cancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    for (auto it = alarms_.begin(); it != alarms_.end(); ++it) {
      if (it->first.second == id) {
        alarms_.erase(it);
        return;
      }
    }
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (alarms_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const uint64_t now = MonotonicMs();
      auto first = alarms_.begin();
      if (first->first.first > now) {
        wake_.wait_for(lock, std::chrono::milliseconds(first->first.first - now));
        continue;
      }
      std::function<void()> action = std::move(first->second);
      alarms_.erase(first);
      lock.unlock();
      action();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> alarms_;  // (time, id)
  uint64_t nextId_ = 1;
  bool started_ = false;
};

// The end of the device time the calling thread owes on the real clock, in
// nanoseconds of the monotonic clock (0: none); see Clock.h.
thread_local int64_t t_owedUntilNs = 0;

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

void SleepUntilNs(int64_t untilNs) {
  const timespec until{static_cast<time_t>(untilNs / 1'000'000'000LL), static_cast<long>(untilNs % 1'000'000'000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

class RealClock final : public IClock {
 public:
  bool SleepMsUnless(uint32_t ms, WakeEvent& event) override {
    if (event.Raised()) return false;
    const int64_t from = std::max(MonotonicNs(), t_owedUntilNs);
    t_owedUntilNs = 0;
    return event.WaitUntilNs(from + static_cast<int64_t>(ms) * 1'000'000LL);
  }
  uint64_t NowMs() override {
    PayOwed();
    return MonotonicMs();
  }
  void SleepMs(uint32_t ms) override {
    // Toward an end taken from the later of now and the end of what is owed: one
    // wake-up for both.
    const int64_t now = MonotonicNs();
    const int64_t from = std::max(now, t_owedUntilNs);
    t_owedUntilNs = 0;
    SleepUntilNs(from + static_cast<int64_t>(ms) * 1'000'000LL);
  }
  void SpendDeviceMs(uint32_t ms) override {
    const int64_t now = MonotonicNs();
    t_owedUntilNs = std::max(now, t_owedUntilNs) + static_cast<int64_t>(ms) * 1'000'000LL;
    if (t_owedUntilNs - now >= static_cast<int64_t>(kMaxOwedDeviceMs) * 1'000'000LL) SleepUntilNs(t_owedUntilNs);
  }
  uint64_t DeviceNowMs(int) override {
    return static_cast<uint64_t>(std::max(MonotonicNs(), t_owedUntilNs) / 1'000'000LL);
  }
  CalendarTime LocalTime() override {
    PayOwed();
    return Calendar(false);
  }
  CalendarTime UtcTime() override {
    PayOwed();
    return Calendar(true);
  }
  uint64_t TimelineNowMs(int) override {
    PayOwed();
    return MonotonicMs();
  }
  void Meet(int) override {}
  uint64_t SetAlarm(int, uint64_t atMs, std::function<void()> action) override {
    return AlarmThread::Instance().Add(atMs, std::move(action));
  }
  void CancelAlarm(uint64_t id) override { AlarmThread::Instance().Cancel(id); }

 private:
  // Sleeps off the device time the calling thread owes.
  static void PayOwed() {
    if (t_owedUntilNs == 0) return;
    const int64_t until = t_owedUntilNs;
    t_owedUntilNs = 0;
    if (until > MonotonicNs()) SleepUntilNs(until);
  }
  static CalendarTime Calendar(bool utc) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    if (utc) gmtime_r(&now.tv_sec, &t);
    else localtime_r(&now.tv_sec, &t);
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

void WakeEvent::Raise() {
  {
    std::lock_guard lock(mutex_);
    raised_.store(true, std::memory_order_release);
  }
  raisedCv_.notify_all();
}

bool WakeEvent::WaitUntilNs(int64_t untilNs) {
  // The steady clock is the monotonic clock.
  const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(untilNs)};
  std::unique_lock lock(mutex_);
  return !raisedCv_.wait_until(lock, until, [this] { return Raised(); });
}

bool IClock::SleepMsUnless(uint32_t ms, WakeEvent& event) {
  if (event.Raised()) return false;
  const uint64_t end = NowMs() + ms;
  for (uint64_t now = NowMs(); now < end; now = NowMs()) {
    SleepMs(static_cast<uint32_t>(std::min<uint64_t>(end - now, kWakeSliceMs)));
    if (event.Raised()) return false;
  }
  return true;
}

int CurrentTimeline() { return t_timeline; }

int ThreadsOnTimeline(int timeline) {
  std::lock_guard lock(BindingMutex());
  auto it = Bindings().find(timeline);
  return it == Bindings().end() ? 0 : it->second;
}

TimelineScope::TimelineScope(int timeline) : previous_(t_timeline) {
  std::lock_guard lock(BindingMutex());
  if (previous_ != kCommonTimeline && --Bindings()[previous_] == 0) Bindings().erase(previous_);
  if (timeline != kCommonTimeline) ++Bindings()[timeline];
  t_timeline = timeline;
}

TimelineScope::~TimelineScope() {
  std::lock_guard lock(BindingMutex());
  if (t_timeline != kCommonTimeline && --Bindings()[t_timeline] == 0) Bindings().erase(t_timeline);
  if (previous_ != kCommonTimeline) ++Bindings()[previous_];
  t_timeline = previous_;
}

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
  struct Alarm {
    uint64_t id;
    uint64_t atMs;
    std::function<void()> action;
  };
  struct Line {
    uint64_t nowMs = 0;
    std::vector<Alarm> alarms;
  };
  using Due = std::vector<Alarm>;

  std::mutex mutex;
  uint64_t startMs = 0;
  time_t startSeconds = 0;  // calendar start as seconds of a UTC-like count
  int startMillisecond = 0;
  std::map<int, Line> lines;  // the common timeline always there
  uint64_t sleptMs = 0;
  uint64_t sleeps = 0;
  uint64_t nextAlarmId = 1;
  // Alarms taken off their timeline as due but not started yet: a cancel before
  // their turn in the batch still drops them.
  std::set<uint64_t> taken;

  Line& At(int timeline) {
    auto it = lines.find(timeline);
    if (it != lines.end()) return it->second;
    Line& line = lines[timeline];
    line.nowMs = lines[kCommonTimeline].nowMs;
    return line;
  }
  void TakeDue(Line& line, Due& due) {
    for (auto it = line.alarms.begin(); it != line.alarms.end();) {
      if (it->atMs <= line.nowMs) {
        taken.insert(it->id);
        due.push_back(std::move(*it));
        it = line.alarms.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Moves `timeline` to `toMs` when that is ahead; the common timeline takes the
  // timelines no thread is bound to along.
  void MoveTo(int timeline, uint64_t toMs, Due& due) {
    Line& line = At(timeline);
    if (toMs > line.nowMs) line.nowMs = toMs;
    TakeDue(line, due);
    if (timeline != kCommonTimeline) return;
    for (auto& [id, other] : lines) {
      if (id == kCommonTimeline || other.nowMs >= line.nowMs || ThreadsOnTimeline(id) != 0) continue;
      other.nowMs = line.nowMs;
      TakeDue(other, due);
    }
  }
  // Runs due alarms in time order, with the clock unlocked; one cancelled while
  // an earlier one of the batch ran is skipped.
  void Fire(Due& due) {
    std::sort(due.begin(), due.end(),
              [](const Alarm& a, const Alarm& b) { return a.atMs != b.atMs ? a.atMs < b.atMs : a.id < b.id; });
    for (Alarm& alarm : due) {
      {
        std::lock_guard lock(mutex);
        if (taken.erase(alarm.id) == 0) continue;
      }
      alarm.action();
    }
  }
};

VirtualClock::VirtualClock(uint64_t startMs, CalendarTime start) : state_(std::make_shared<State>()) {
  state_->startMs = startMs;
  state_->lines[kCommonTimeline].nowMs = startMs;
  state_->startSeconds = CalendarSeconds(start);
  state_->startMillisecond = start.millisecond;
}

uint64_t VirtualClock::NowMs() { return TimelineNowMs(CurrentTimeline()); }

uint64_t VirtualClock::TimelineNowMs(int timeline) {
  std::lock_guard lock(state_->mutex);
  return state_->At(timeline).nowMs;
}

void VirtualClock::SleepMs(uint32_t ms) {
  State::Due due;
  {
    std::lock_guard lock(state_->mutex);
    const int timeline = CurrentTimeline();
    state_->MoveTo(timeline, state_->At(timeline).nowMs + ms, due);
    state_->sleptMs += ms;
    state_->sleeps += 1;
  }
  state_->Fire(due);
  // Lets other threads run, so that loops polling virtual time still see progress.
  std::this_thread::yield();
}

void VirtualClock::Advance(uint64_t ms) {
  State::Due due;
  {
    std::lock_guard lock(state_->mutex);
    const int timeline = CurrentTimeline();
    state_->MoveTo(timeline, state_->At(timeline).nowMs + ms, due);
  }
  state_->Fire(due);
}

void VirtualClock::Meet(int timeline) {
  const int own = CurrentTimeline();
  if (own == timeline) return;
  State::Due due;
  {
    std::lock_guard lock(state_->mutex);
    const uint64_t later = std::max(state_->At(own).nowMs, state_->At(timeline).nowMs);
    state_->MoveTo(own, later, due);
    state_->MoveTo(timeline, later, due);
  }
  state_->Fire(due);
}

uint64_t VirtualClock::SetAlarm(int timeline, uint64_t atMs, std::function<void()> action) {
  State::Due due;
  uint64_t id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextAlarmId++;
    State::Line& line = state_->At(timeline);
    line.alarms.push_back({id, atMs, std::move(action)});
    state_->TakeDue(line, due);
  }
  state_->Fire(due);
  return id;
}

void VirtualClock::CancelAlarm(uint64_t id) {
  std::lock_guard lock(state_->mutex);
  if (state_->taken.erase(id) != 0) return;
  for (auto& [timeline, line] : state_->lines) {
    auto it = std::find_if(line.alarms.begin(), line.alarms.end(), [id](const State::Alarm& a) { return a.id == id; });
    if (it != line.alarms.end()) {
      line.alarms.erase(it);
      return;
    }
  }
}

CalendarTime VirtualClock::LocalTime() {
  uint64_t elapsed;
  time_t startSeconds;
  int startMs;
  {
    std::lock_guard lock(state_->mutex);
    elapsed = state_->At(CurrentTimeline()).nowMs - state_->startMs;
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

uint64_t VirtualClock::TotalSleptMs() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleptMs;
}

uint64_t VirtualClock::SleepCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleeps;
}

CalendarTime SecondsLater(const CalendarTime& t, int seconds) {
  const time_t moved = CalendarSeconds(t) + seconds;
  tm out{};
  gmtime_r(&moved, &out);
  return FromTm(out, t.millisecond);
}

}  // namespace plat
