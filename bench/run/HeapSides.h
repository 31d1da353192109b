// Heap of a pass split between the tool and the simulated line it runs on. This
// program replaces the global operator new and delete: each block gets a 16-byte
// head that says which side allocated it. A thread's allocations go to the
// simulator while a SimSideScope is open on it (the bench opens one around every
// call into the simulated line: its creation, and every open and command of its
// transport, through SideCountingTransport), to the tool otherwise.
//
// Counting is on only between StartCounting and StopCounting; blocks allocated
// outside that window are not counted when freed. A side's bytes are the blocks'
// malloc chunk sizes (usable size + the 8-byte chunk head malloc keeps, as
// mallinfo2 counts them) less the 16-byte heads this hook adds, so they are what
// the same blocks take without the hook to within malloc's 16-byte rounding. Memory
// taken with malloc directly (not operator new) is not seen here.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Transport.h"

namespace benchsupport {

struct HeapSideBytes {
  double tool = 0;      // live blocks the tool allocated since counting started
  double sim = 0;       // live blocks the simulator allocated since counting started
  double toolPeak = 0;  // the most `tool` has been since counting started
  double simPeak = 0;
  // Bytes the hook's heads add to the heap over the counted live blocks (both
  // sides), to be taken off a mallinfo2 figure of the same moment.
  double heads = 0;
};

// Counts from now on (live counts and peaks start at zero).
void StartCounting();
HeapSideBytes CountedNow();
void StopCounting();

// Allocations of this thread go to the simulator while one is open.
class SimSideScope {
 public:
  SimSideScope();
  ~SimSideScope();
  SimSideScope(const SimSideScope&) = delete;
  SimSideScope& operator=(const SimSideScope&) = delete;
};

// Forwards everything to `inner`, each call inside a SimSideScope.
std::shared_ptr<plat::IDeviceTransport> SideCountingTransport(std::shared_ptr<plat::IDeviceTransport> inner);

}  // namespace benchsupport
