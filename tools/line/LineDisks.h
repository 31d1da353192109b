// The slots of a line of real disks (the "sg" transport): in tester mode the
// boards that tester discovery finds among the PC's disks, each slot on the drive
// number of the board that reports it; in U2A mode every port of the enumerated
// mapping table that has a disk proven to be a drive under test (the port map
// keeps only those, device/BridgeDriveProof.h), slot n on mapping entry n, up to
// the scenario's slot count. The runner uses them where a simulated line gives
// its own slots.
#pragma once

#include <string>
#include <vector>

#include "run/StationPass.h"

namespace line {

struct RealLineSlots {
  std::vector<PassSlot> slots;
  std::vector<int> mappedPorts;  // U2A mode: the mapping entries that run
  // U2A mode: what was found and is not run, in words ("/dev/sdc (not a drive
  // under test: ...)", "slot 9 (/dev/sdk): beyond the scenario's 8 slots").
  std::vector<std::string> leftAlone;
  // The slots of the line that will not run: each slot number of the scenario
  // that no board or port gave a drive ("slot 8: no drive on its port"), and each
  // drive of the line beyond the scenario's slots.
  std::vector<std::string> notRun;
};

// False with the reason when no slot was found (no board answered, or the
// device-enumeration library could not list the ports). `slotCount`: the
// scenario's slots; U2A drives on later entries are left alone.
bool FindRealLineSlots(bool u2a, int slotCount, RealLineSlots& found, std::string& error);

}  // namespace line
