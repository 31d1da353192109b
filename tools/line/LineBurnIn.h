// The burn-in rack of a line run from the command line: between the burn-in
// pre-test and the burn-in result stations the drives sit in a rack with power
// and run their burn-in firmware on their own. On the simulated line every drive
// is powered afresh and the rack waits until every burn-in has ended (on virtual
// time at once; on the real clock as long as the longest burn-in takes, with the
// scenario's time scale).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {
class VirtualClock;
}
namespace sim {
class SimLine;
}

namespace line {

struct RackSlot {
  int slotNo = 0;
  std::string outcome;  // "finished", "interrupted", "not run", "no drive"
  std::string reason;   // why a burn-in did not run; empty otherwise
};

// Runs the rack on `line`; `clock` is the run's virtual clock (nullptr: the real
// one). The wait on the real clock ends early once `stopped` says so (burn-ins
// still running are then interrupted, as a rack switched off leaves them).
// Returns the outcome of every slot.
std::vector<RackSlot> RunBurnInRack(sim::SimLine& line, plat::VirtualClock* clock,
                                    const std::function<bool()>& stopped = {});

}  // namespace line
