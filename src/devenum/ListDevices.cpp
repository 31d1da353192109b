/*
 * Runs one enumeration as a fixed chain in which each step reads what the one before produced:
 * topology, port table, the caller's record, the lists built from it, and last the mapping put
 * back into that record.
 */
#include "devenum/ListDevices.h"

#include "devenum/LocalPath.h"
#include "devenum/PortTable.h"
#include "devenum/PortWalk.h"
#include "devenum/TraceLog.h"

namespace tarnel {

void ListDevices(ROOT_Device* record, const TopologyReader& readTopology) {
  if (record == nullptr) return;

  TraceLog trace(kTracePath);
  trace.DebugLog("Ver 1.1");
  trace.DebugLog("Linux");
  trace.SetSwitch(record->logEnabled != 0);

  const Device_HCD table = GetUSBDeviceInfo(readTopology(), trace);
  FillRootDevice(table, *record, trace);
  const DeviceLists lists = BuildDeviceLists(*record);
  FillMapping(lists.mapping, *record);

  if (trace.Switch()) {
    for (const auto& [path, lines] :
         {std::pair{kDeviceLogPath, &lists.devices}, std::pair{kMappingLogPath, &lists.mapping}}) {
      const std::string file = LocalPath(path);
      // A failed log is only traced; the record is already complete.
      if (!WriteLines(file, *lines)) trace.Line(" *** ERROR *** Cannot write " + file);
    }
  }
}

}  // namespace tarnel
