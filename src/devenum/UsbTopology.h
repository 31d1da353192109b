// What the topology source found on the USB buses: root hubs, the ports of every
// hub and what sits on each port. The enumerator core turns this model into the
// port table of ROOT_Device; it never looks at the host itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnel {

struct UsbHub;

// Connection status of a port, as the hub reports it.
enum UsbPortStatus : int {
  kNoDeviceConnected = 0,
  kDeviceConnected = 1,
  kDeviceFailedEnumeration = 2,
  kDeviceGeneralFailure = 3,
  kDeviceCausedOvercurrent = 4,
  kDeviceNotEnoughPower = 5,
};

struct UsbPort {
  int status = kNoDeviceConnected;
  std::shared_ptr<UsbHub> hub;  // set when the device on the port is a hub

  // The device on the port, when it is not a hub.
  std::string deviceId;     // identifies the device (on Linux its kernel name, "1-2.3")
  std::string description;  // device description the mass-storage decision reads
  std::string interfaceId;  // the mass-storage interface below the device, if any
  std::string diskId;       // the disk below that interface, if any ("sdb")
  std::string link;         // the disk's link; empty when no disk was found
};

struct UsbHub {
  std::string path;                   // the hub's own path (owner of its ports)
  std::optional<unsigned> portCount;  // empty when the hub's port count cannot be read
  std::vector<UsbPort> ports;         // port i at index i - 1; missing ports are empty
};

struct UsbRootHub {
  std::string instanceId;  // "usb1"
  UsbHub hub;
};

struct UsbTopology {
  std::vector<UsbRootHub> rootHubs;  // in the stable order the source defines
  std::string source;                // where it was read (the sysfs root), for the trace
};

}  // namespace tarnel
