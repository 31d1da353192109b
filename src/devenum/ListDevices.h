// One listing of the USB ports into a caller-owned ROOT_Device: walk the topology,
// fill the port table, derive the device and mapping lists and the mapping table,
// and, when the caller asked for it, write the two log files.
#pragma once

#include <functional>

#include "devenum/RootDevice.h"
#include "devenum/UsbTopology.h"

namespace tarnel {

inline constexpr const char* kDeviceLogPath = ".\\Configuration\\System\\pSlRootDevInfo.log";
inline constexpr const char* kMappingLogPath = ".\\Configuration\\System\\pSlMapping.log";
inline constexpr const char* kTracePath = "dout.log";

using TopologyReader = std::function<UsbTopology()>;

// A null record returns at once; the reader is called only for a real record.
void ListDevices(ROOT_Device* record, const TopologyReader& readTopology);

}  // namespace tarnel
