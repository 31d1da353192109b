// Where the mapping table starts in the port table of a ROOT_Device. Header-only:
// the enumeration library starts its mapping list here, and the drive proof
// (device/BridgeDriveProof.h) starts the map again here once it has left disks
// alone, so that both count slots from the same port.
//
// A line hangs its drives on a hub: slot n is the nth port of that hub, empty
// ports included, whatever is plugged in the ports before it. The map therefore
// starts at the first port of the hub that carries the first disk, so a disk on
// that hub's third port is entry 3 while ports 1 and 2 are empty or hold no
// drive. A disk on a root port itself starts the map at its own port: a PC's root
// ports serve its keyboard, mouse and sticks, and no slot is counted from them.
// (The hub is the disk's own, not an outer one: many PCs put every external port
// behind an internal hub on a root port, whose other ports are no line's.)
//
// The hub tree is read from the walk's location codes: a port's code is its hub
// port's code followed by two characters (three below a hub on port 10 or
// above), and the walk lists a hub's own entry before every port below it.
#pragma once

#include <cstdint>
#include <cstring>

#include "devenum/RootDevice.h"

namespace rootmap {

// The port entry of the hub that port `index` hangs on: the nearest earlier hub
// entry whose code the port's code extends by two or three characters;
// `record.portCount` when the port is a root port.
inline uint32_t ParentHubEntry(const ROOT_Device& record, uint32_t index) {
  const size_t length = strnlen(record.ports[index].name, kRootTextSize);
  for (uint32_t i = index; i-- > 0;) {
    const ROOT_PortEntry& hub = record.ports[i];
    if (hub.isHub != 1) continue;
    const size_t hubLength = strnlen(hub.name, kRootTextSize);
    if (hubLength == 0 || length < hubLength + 2 || length > hubLength + 3) continue;
    if (std::strncmp(hub.name, record.ports[index].name, hubLength) == 0) return i;
  }
  return record.portCount;
}

// The port entry where the mapping table starts when port `firstDisk` holds the
// first disk: the entry after its hub's own entry, or the port itself when it is
// a root port.
inline uint32_t MapStartPort(const ROOT_Device& record, uint32_t firstDisk) {
  const uint32_t count = record.portCount < kRootMaxPorts ? record.portCount : kRootMaxPorts;
  if (firstDisk >= count) return count;
  const uint32_t hub = ParentHubEntry(record, firstDisk);
  return hub < count ? hub + 1 : firstDisk;
}

}  // namespace rootmap
