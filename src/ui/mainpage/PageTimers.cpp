/*
 * Keeps periodic timers by id in one mutex-guarded map. Poll chooses the earliest due timer under
 * the lock but calls the handler after releasing it, so the handler can call Set, Kill or
 * CountTick without a deadlock.
 */
#include "ui/mainpage/PageTimers.h"

#include "platform/Clock.h"

namespace mainpage {

void CPageTimers::Set(int id, uint32_t periodMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A period of 0 becomes 1 ms, because a due time that never advances would keep Poll looping.
  timers_[id] = Timer{periodMs == 0 ? 1 : periodMs, plat::NowMs() + (periodMs == 0 ? 1 : periodMs), 0};
}

void CPageTimers::Kill(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(id);
}

bool CPageTimers::Armed(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.count(id) != 0;
}

int CPageTimers::CountTick(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = timers_.find(id);
  return it == timers_.end() ? 0 : ++it->second.ticks;
}

void CPageTimers::Poll(const std::function<void(int id)>& handler) {
  const uint64_t now = plat::NowMs();
  for (;;) {
    int due = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      uint64_t earliest = 0;
      for (auto& [id, timer] : timers_) {
        if (timer.dueMs > now || (due >= 0 && timer.dueMs >= earliest)) continue;
        due = id;
        earliest = timer.dueMs;
      }
      if (due < 0) return;
      // Stepping from the old due time keeps missed ticks: period 100, due at 100 and polled at
      // 350 gives three calls.
      timers_[due].dueMs += timers_[due].periodMs;
    }
    handler(due);
  }
}

}  // namespace mainpage
