// From the walked host-controller table to the caller's ROOT_Device: the port
// table, the device and mapping lists, the mapping table and the two log files.
#pragma once

#include <string>
#include <vector>

#include "devenum/PortWalk.h"
#include "devenum/RootDevice.h"
#include "devenum/TraceLog.h"

namespace tarnel {

// The disk-interface class marker every disk link ends with.
inline constexpr const char* kDiskInterfaceMarker = "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// Clears the whole record, then writes one port entry per port record in table
// order. A text of 260 characters or more is never cut (a cut link names another
// disk, or none): it is left out, its field stays empty, and it is traced; a port
// whose link is left out is a port without a disk. Records beyond the 128th
// entry are left out and traced.
void FillRootDevice(const Device_HCD& table, ROOT_Device& record, const TraceLog& trace);

struct DeviceLists {
  std::vector<std::string> devices;  // one line per port entry
  std::vector<std::string> mapping;  // from where the map starts on (devenum/MapStart.h)
};

DeviceLists BuildDeviceLists(const ROOT_Device& record);

// Sets mapCount, diskCount and one mapping entry per mapping line.
void FillMapping(const std::vector<std::string>& mapping, ROOT_Device& record);

}  // namespace tarnel
