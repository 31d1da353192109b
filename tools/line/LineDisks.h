// The slots of a line of real disks (the "sg" transport): in tester mode the
// boards that tester discovery finds among the PC's disks, each slot on the drive
// number of the board that reports it; in U2A mode every port of the enumerated
// mapping table that has a disk, slot n on mapping entry n. The runner uses them
// where a simulated line gives its own slots.
#pragma once

#include <string>
#include <vector>

#include "run/StationPass.h"

namespace line {

struct RealLineSlots {
  std::vector<PassSlot> slots;
  std::vector<int> mappedPorts;  // U2A mode: the mapping entries that run
};

// False with the reason when no slot was found (no board answered, or the
// device-enumeration library could not list the ports).
bool FindRealLineSlots(bool u2a, RealLineSlots& found, std::string& error);

}  // namespace line
