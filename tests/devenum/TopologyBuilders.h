// Small builders for topology models in the enumerator tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devenum/MassStorage.h"
#include "devenum/SysfsTopology.h"
#include "devenum/UsbTopology.h"

namespace tarnel::testing {

// Builds port and hub models in memory, so the enumerator can be tested without a sysfs tree.
// Calls nest from the inside out: ports go into Hub or Root, whose port count is taken from the
// list.
inline UsbPort Empty() { return {}; }

inline UsbPort Device(const std::string& id, const std::string& description) {
  UsbPort port;
  port.status = kDeviceConnected;
  port.deviceId = id;
  port.description = description;
  return port;
}

// A usb-storage device with disk `disk`; its link is "/sys/block/<disk>" + marker.
inline UsbPort Disk(const std::string& id, const std::string& disk) {
  UsbPort port = Device(id, kUsbStorageDescription);
  port.interfaceId = id + ":1.0";
  port.diskId = disk;
  port.link = DiskLink("/sys/block/" + disk);
  return port;
}

// The hub sits behind a shared pointer, so copies of the returned port refer to the same hub.
inline UsbPort Hub(std::vector<UsbPort> ports, const std::string& path = "hub") {
  UsbPort port;
  port.status = kDeviceConnected;
  port.hub = std::make_shared<UsbHub>();
  port.hub->path = path;
  // Read the size before the list is moved from on the next line.
  port.hub->portCount = static_cast<unsigned>(ports.size());
  port.hub->ports = std::move(ports);
  return port;
}

// Clears the optional, which is not the same as a count of zero: the count is unknown.
inline UsbPort HubWithoutPortCount() {
  UsbPort port = Hub({});
  port.hub->portCount.reset();
  return port;
}

inline UsbRootHub Root(const std::string& id, std::vector<UsbPort> ports) {
  UsbRootHub root;
  root.instanceId = id;
  root.hub.path = "/sys/devices/" + id;
  root.hub.portCount = static_cast<unsigned>(ports.size());
  root.hub.ports = std::move(ports);
  return root;
}

inline std::vector<UsbPort> EmptyPorts(size_t count) { return std::vector<UsbPort>(count); }

}  // namespace tarnel::testing
