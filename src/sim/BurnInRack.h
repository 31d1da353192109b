// The burn-in rack between the pre-test and the burn-in result stations: every
// drive of the line is given power afresh, so a drive whose flash holds its
// burn-in firmware starts it and runs its burn-in on its own (BurnInRun in
// BurnInLogs.h), and the rack waits until every burn-in has ended.
#pragma once

#include <cstdint>

namespace sim {

class SimLine;

// Powers every drive in a socket off and on again (a bridge's drive too: the rack
// is not the bridge), except a drive whose burn-in already runs: it began when the
// drive got power on its arrival, and goes on. Returns how far the calling thread's clock must move until
// every drive that began its burn-in is done (0 when none began).
uint64_t PowerUpForBurnIn(SimLine& line);

// True when no drive of the line is still busy with its burn-in.
bool BurnInsOver(SimLine& line);

}  // namespace sim
