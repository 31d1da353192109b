/*
 * Powers a simulated line's drives for burn-in, lets the longest one elapse on the virtual or real
 * clock, then turns each slot's drive state into an outcome. Slots are read only after the wait,
 * one at a time under their own mutex, and a reason is added just for "not run".
 */
#include "line/LineBurnIn.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "sim/BurnInRack.h"
#include "sim/SimLine.h"

namespace line {
namespace {

// The plan is tested before the firmware state, so an unplanned drive gets that reason whatever
// code it holds.
std::string WhyNotRun(const sim::DriveState& d) {
  if (!d.burnInRun.planned) return "its scenario plans no burn-in for it (burnin = run)";
  switch (d.code) {
    case sim::CodeState::BootCode: return "it holds no burn-in firmware, only its boot code (run RDT first)";
    case sim::CodeState::Burner: return "it is in its burner, not its burn-in firmware (run RDT first)";
    case sim::CodeState::Production: return "it runs its production firmware, not its burn-in firmware";
    case sim::CodeState::BurnIn: break;
  }
  return "its burn-in firmware did not begin the burn-in";
}

}  // namespace

std::vector<RackSlot> RunBurnInRack(sim::SimLine& line, plat::VirtualClock* clock,
                                    const std::function<bool()>& stopped) {
  const uint64_t longest = sim::PowerUpForBurnIn(line);
  if (clock != nullptr) {
    clock->Advance(longest + 1000);
  } else {
    // The real clock: wait out the longest burn-in, then a little for the last
    // drive to see its end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(longest + 1000);
    // An empty `stopped` must be tested before the call, since calling an empty std::function
    // throws.
    while (!sim::BurnInsOver(line) && std::chrono::steady_clock::now() < until && !(stopped && stopped()))
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  sim::BurnInsOver(line);
  std::vector<RackSlot> slots;
  for (int n = 1; n <= line.SlotCount(); ++n) {
    sim::SimSlot& slot = line.Slot(n);
    // Held for the whole pass, because `d` refers into the drive's live state.
    std::lock_guard<std::mutex> lock(slot.Mutex());
    const sim::DriveState& d = slot.Drive().State();
    RackSlot out;
    out.slotNo = n;
    // Order matters: a burn-in still running here, say stopped 2 s into 10 s, counts as
    // "interrupted".
    out.outcome = !d.present                                       ? "no drive"
                  : d.burnInRun.finished                           ? "finished"
                  : d.burnInRun.running || d.burnInRun.interrupted ? "interrupted"
                                                                   : "not run";
    if (out.outcome == "not run") out.reason = WhyNotRun(d);
    slots.push_back(out);
  }
  return slots;
}

}  // namespace line
