#include "run/SerialDrawOrder.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Debug.h"

namespace {

enum class Phase {
  Pending,  // short of the draw
  AtDraw,   // at the draw, waiting for its turn or drawing
  Late,     // overran its cap short of the draw: holds nobody up
  Left,     // drew, or its test or worker ended
};

}  // namespace

struct CSerialDrawOrder::State {
  struct Slot {
    Phase phase = Phase::Pending;
    bool armed = false;
    uint64_t alarm = 0;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::map<int, Slot> slots;  // by slot number
  uint64_t capMs = 0;

  // The caller holds mutex.
  bool IsTurn(int slot) const {
    if (slots.find(slot) == slots.end()) return true;
    for (const auto& [n, s] : slots) {
      if (n >= slot) break;
      if (s.phase == Phase::Pending || s.phase == Phase::AtDraw) return false;
    }
    return true;
  }
  // The slot's cap ran out.
  void CapOver(int slot) {
    {
      std::lock_guard lock(mutex);
      Slot& s = slots[slot];
      s.armed = false;
      if (s.phase != Phase::Pending) return;
      s.phase = Phase::Late;
    }
    changed.notify_all();
    plat::DebugPrintf(
        "Slot %d did not reach the serial-number draw within %llu ms; the slots above it draw without it\n", slot,
        static_cast<unsigned long long>(capMs));
  }
};

CSerialDrawOrder::CSerialDrawOrder(const std::vector<int>& slots, uint64_t capMs) : state_(std::make_shared<State>()) {
  state_->capMs = capMs;
  for (int n : slots) state_->slots[n];
}

CSerialDrawOrder::~CSerialDrawOrder() {
  for (const auto& [n, s] : state_->slots) {
    if (s.armed) plat::Clock().CancelAlarm(s.alarm);
  }
}

void CSerialDrawOrder::Started(int slot) {
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->slots.find(slot);
    if (it == state_->slots.end() || it->second.phase != Phase::Pending || it->second.armed) return;
    it->second.armed = true;
  }
  // The alarm holds the state, so it may fire after the order is gone.
  std::shared_ptr<State> state = state_;
  plat::IClock& clock = plat::Clock();
  const uint64_t id =
      clock.SetAlarm(plat::CurrentTimeline(), clock.NowMs() + state_->capMs, [state, slot] { state->CapOver(slot); });
  bool keep = false;
  {
    std::lock_guard lock(state_->mutex);
    State::Slot& s = state_->slots[slot];
    // The slot may have left, or the alarm fired, while the alarm was being set.
    keep = s.armed && s.phase == Phase::Pending;
    if (keep) s.alarm = id;
    else s.armed = false;
  }
  if (!keep) clock.CancelAlarm(id);
}

void CSerialDrawOrder::WaitTurn(int slot) {
  std::unique_lock lock(state_->mutex);
  auto it = state_->slots.find(slot);
  if (it == state_->slots.end()) return;
  if (it->second.phase == Phase::Pending) it->second.phase = Phase::AtDraw;
  // Bounded: every lower slot short of the draw leaves or runs out of its cap.
  state_->changed.wait(lock, [&] { return state_->IsTurn(slot); });
}

bool CSerialDrawOrder::IsTurn(int slot) const {
  std::lock_guard lock(state_->mutex);
  return state_->IsTurn(slot);
}

void CSerialDrawOrder::Leave(int slot) {
  bool cancel = false;
  uint64_t alarm = 0;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->slots.find(slot);
    if (it == state_->slots.end() || it->second.phase == Phase::Left) return;
    it->second.phase = Phase::Left;
    cancel = it->second.armed && it->second.alarm != 0;
    alarm = it->second.alarm;
    it->second.armed = false;
  }
  state_->changed.notify_all();
  if (cancel) plat::Clock().CancelAlarm(alarm);
}
