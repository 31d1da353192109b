// The walk of every root hub's ports, depth first: a hub port's own record, then
// the records of every port below it, then the hub's next port. Each port gets its
// location code. Root hubs beyond the 20th and port records beyond the 128th of a
// root hub are left out (and traced); nothing else limits the walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devenum/TraceLog.h"
#include "devenum/UsbTopology.h"

namespace tarnel {

inline constexpr size_t USB_DEVICE_HCD_MAX = 20;
inline constexpr size_t kMaxPortRecords = 128;

struct HCD_PortInfo {
  bool connected = false;  // a device that is not a hub is connected
  bool isHub = false;
  uint8_t hubCount = 0;  // hub depth of the port's hub (0 = root hub), connected devices only
  std::string name;      // port location code
  std::string link;      // disk link, empty when none
  std::string connectedHubName;
  std::string rootDeviceId;
  std::string description;
};

struct HCD_Info {
  std::vector<HCD_PortInfo> ports;  // walk order, at most kMaxPortRecords
  unsigned leftOut = 0;             // records that did not fit
};

// The host-controller table: one HCD_Info per root hub taken, at most
// USB_DEVICE_HCD_MAX (its size is the number of root hubs, TotalHCD).
using Device_HCD = std::vector<HCD_Info>;

// The text every port code of root hub `number` (1-based) starts with: the number
// itself for 1 to 9, the number and "-" from 10 on, so that no code of a later
// root hub can equal a code of root hub 1.
std::string RootHubPrefix(size_t number);

Device_HCD GetUSBDeviceInfo(const UsbTopology& topology, const TraceLog& trace);

}  // namespace tarnel
