/*
 * Turns the walked host-controller table into a fixed-size record and derives the port-to-disk
 * mapping from it. FillRootDevice writes the port entries, BuildDeviceLists reads them and makes
 * lines of the form code=link, and FillMapping parses the mapping lines into the record's second
 * table. They share only the record and the lists, so they must run in that order. Both list
 * building and parsing recognise a disk by the marker in its link text.
 */
#include "devenum/PortTable.h"

#include <algorithm>
#include <cstring>

#include "devenum/MapStart.h"
#include "devenum/MassStorage.h"

namespace tarnel {

namespace {

// A text goes into its zeroed field whole, with its terminator, or not at all: a
// cut location code or link would name another port or disk.
template <size_t N>
bool CopyText(char (&field)[N], const std::string& text) {
  // The longest text that fits is N - 1: 259 characters go into a 260-byte field, 260 do not.
  if (text.size() >= N) return false;
  std::memcpy(field, text.data(), text.size());
  return true;
}

void TraceTooLong(const TraceLog& trace, const std::string& what, const std::string& text) {
  trace.Line(" *** ERROR *** " + what + " of " + std::to_string(text.size()) + " characters does not fit the " +
             std::to_string(kRootTextSize - 1) + " of the port table, left out: " + text);
}

// A port whose link did not fit keeps massStorage at 1 with an empty link, so the flag alone does
// not prove that there is a disk to map.
bool PortHasDisk(const ROOT_PortEntry& entry) {
  return entry.massStorage == 1 && std::strstr(entry.link, kDiskInterfaceMarker) != nullptr;
}

}  // namespace

void FillRootDevice(const Device_HCD& table, ROOT_Device& record, const TraceLog& trace) {
  // This zeroes logEnabled too, so a caller that still needs the flag must read it beforehand. The
  // zeros also supply the terminators that CopyText does not write.
  std::memset(&record, 0, sizeof record);
  unsigned leftOut = 0;
  for (size_t k = 0; k < table.size(); ++k) {
    const HCD_Info& hcd = table[k];
    trace.Line("HCD " + std::to_string(k) + "  Total Port : " + std::to_string(hcd.ports.size()));
    for (size_t i = 0; i < hcd.ports.size(); ++i) {
      const HCD_PortInfo& port = hcd.ports[i];
      if (record.portCount >= kRootMaxPorts) {
        ++leftOut;
        continue;
      }
      ROOT_PortEntry& entry = record.ports[record.portCount];
      if (!CopyText(entry.name, port.name)) TraceTooLong(trace, "Port code", port.name);
      entry.isHub = port.isHub ? 1 : 0;
      trace.Line("[" + port.name + "]");
      if (port.connected) {
        trace.Line("    Port " + std::to_string(i) + " : Is exists.");
        trace.Line("      HUBCount : " + std::to_string(port.hubCount));
        trace.Line("      ConnectedHubName : " + port.connectedHubName);
        trace.Line("      RootDeviceID : " + port.rootDeviceId);
        trace.Line("      SymbolicLink : " + port.link);
        trace.Line("      DeviceDesc : " + port.description);
        if (IsMassStorageDescription(port.description)) {
          entry.massStorage = 1;
          if (!CopyText(entry.link, port.link)) TraceTooLong(trace, "Disk link", port.link);
        }
      } else {
        trace.Line("    Port " + std::to_string(i) + " : No Device.");
        trace.Line("      HUBCount : " + std::to_string(port.hubCount));
        trace.Line("      ConnectedHubName : " + port.connectedHubName);
      }
      ++record.portCount;
    }
  }
  if (leftOut > 0) {
    trace.Line(" *** ERROR *** " + std::to_string(leftOut) + " ports left out, the port table holds " +
               std::to_string(kRootMaxPorts));
  }
}

DeviceLists BuildDeviceLists(const ROOT_Device& record) {
  DeviceLists lists;
  // Caps the count so that both loops stay within the 128 entries. When no port has a disk,
  // firstDisk ends up equal to count.
  const uint32_t count = std::min<uint32_t>(record.portCount, kRootMaxPorts);
  uint32_t firstDisk = 0;
  while (firstDisk < count && !PortHasDisk(record.ports[firstDisk])) ++firstDisk;
  const uint32_t start = rootmap::MapStartPort(record, firstDisk);
  for (uint32_t i = 0; i < count; ++i) {
    const ROOT_PortEntry& entry = record.ports[i];
    const std::string name = entry.name;
    if (entry.isHub == 1) {
      lists.devices.push_back(name + "=IsHubExists");
      continue;
    }
    const std::string line = name + "=" + (PortHasDisk(entry) ? std::string(entry.link) : std::string("NULL"));
    lists.devices.push_back(line);
    // Hubs were passed over above, so they appear among the devices but never in the mapping.
    if (i >= start) lists.mapping.push_back(line);
  }
  return lists;
}

void FillMapping(const std::vector<std::string>& mapping, ROOT_Device& record) {
  record.mapCount = 0;
  record.diskCount = 0;
  for (const std::string& line : mapping) {
    if (record.mapCount >= kRootMaxPorts) break;
    ROOT_MapEntry& entry = record.map[record.mapCount];
    std::memset(&entry, 0, sizeof entry);
    // The first equals sign ends the port code; a later one belongs to the link, since codes hold
    // only digits, the letters A to F and a dash.
    const size_t equals = line.find('=');
    CopyText(entry.name, line.substr(0, equals));
    if (line.find(kDiskInterfaceMarker) != std::string::npos && equals != std::string::npos) {
      CopyText(entry.link, line.substr(equals + 1));
      ++record.diskCount;
    } else {
      CopyText(entry.link, "NULL");
    }
    ++record.mapCount;
  }
}

}  // namespace tarnel
