#include "devenum/PortTable.h"

#include <algorithm>
#include <cstring>

#include "devenum/MassStorage.h"

namespace tarnel {

namespace {

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  // The field was zeroed; copying at most N - 1 bytes keeps its terminator.
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

bool HasDiskMarker(const char* text) { return std::strstr(text, kDiskInterfaceMarker) != nullptr; }

}  // namespace

void FillRootDevice(const Device_HCD& table, ROOT_Device& record, const TraceLog& trace) {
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
      CopyText(entry.name, port.name);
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
          CopyText(entry.link, port.link);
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
  unsigned disks = 0;
  for (uint32_t i = 0; i < record.portCount && i < kRootMaxPorts; ++i) {
    const ROOT_PortEntry& entry = record.ports[i];
    const std::string name = entry.name;
    if (entry.isHub == 1) {
      lists.devices.push_back(name + "=IsHubExists");
    } else if (entry.massStorage == 1 && HasDiskMarker(entry.link)) {
      ++disks;
      const std::string line = name + "=" + entry.link;
      lists.devices.push_back(line);
      lists.mapping.push_back(line);
    } else {
      const std::string line = name + "=NULL";
      lists.devices.push_back(line);
      if (disks > 0) lists.mapping.push_back(line);
    }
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
