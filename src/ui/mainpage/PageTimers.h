// The page's timers as logic: each armed timer ticks every period of the platform
// clock, and Poll() (called on the UI thread, by the window's own timer or by a
// test after moving a virtual clock) hands every tick that is due to the handler.
// Arming, killing and the tick counts are safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace mainpage {

class CPageTimers {
 public:
  // (Re)arms timer `id`: its first tick is one period from now and its tick count
  // starts again from 0.
  void Set(int id, uint32_t periodMs);
  void Kill(int id);
  bool Armed(int id) const;
  // Counts one tick of `id` and returns the new count (0 when not armed).
  int CountTick(int id);
  // Hands each due tick, oldest first, to `handler` (which may kill or rearm).
  void Poll(const std::function<void(int id)>& handler);

 private:
  struct Timer {
    uint32_t periodMs = 0;
    uint64_t dueMs = 0;
    int ticks = 0;
  };
  mutable std::mutex mutex_;
  std::map<int, Timer> timers_;
};

}  // namespace mainpage
