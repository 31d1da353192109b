// Which drive each slot of a line runs: one discovery for the window's Scan and
// the line runner, on the simulated line and on the PC's own disks alike.
//
// Tester mode: the boards that tester discovery (CSataTester) finds, each slot on
// the drive number of the board that reports it; two boards that report one slot
// number give no slot at all and are both named. U2A mode: every port of the
// enumerated mapping table that has a disk (on a real line only disks proven to
// be drives under test are left in it, device/BridgeDriveProof.h), slot n on
// mapping entry n, up to the line's slot count.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/StationPass.h"

class CSataTester;

struct LineSlotsFound {
  std::vector<PassSlot> slots;
  std::vector<int> mappedPorts;  // U2A mode: the mapping entries that run
  // U2A mode: what was found and is not run, in words ("/dev/sdc (not a drive
  // under test: ...)", "slot 9 (/dev/sdk): beyond the scenario's 8 slots").
  std::vector<std::string> leftAlone;
  // The slots of the line that will not run: each slot number up to the slot
  // count that no board or port gave a drive ("slot 8: no drive on its port"),
  // and each drive of the line beyond the slot count.
  std::vector<std::string> notRun;
};

// How the mapping table is filled before U2A discovery reads it: true when it
// was (the device-enumeration library's listing on a real line, the simulated
// line's own table on it).
using EnumeratePorts = std::function<bool()>;

// False with the reason when no slot was found (no board answered, two boards
// report one slot, or the ports could not be listed). `slotCount`: the line's
// slots; U2A drives on later entries are left alone. `tester`: the discovery
// object to fill (its slot table and board bindings are the run's).
bool FindLineSlots(bool u2a, int slotCount, CSataTester& tester, const EnumeratePorts& enumerate, LineSlotsFound& found,
                   std::string& error);

// The real line's enumeration: the device-enumeration library's listing with the
// drive proof taking the recipe's running names.
bool EnumerateRealPorts();
