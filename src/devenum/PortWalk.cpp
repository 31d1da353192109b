/*
 * Walks a USB topology depth first and flattens it into one port list per root hub, tracing as it
 * goes. GetUSBDeviceInfo sizes the table and gives a Walker one slot of it, which
 * EnumerateHubPorts fills, calling itself for hubs. The running name is passed by value, so a
 * nested call cannot disturb its caller's copy, and NextPortName rewrites the tail of that name
 * from port to port.
 */
#include "devenum/PortWalk.h"

#include <algorithm>
#include <cstdio>

namespace tarnel {

namespace {

// minDigits is a minimum, not a limit: 5 gives "5" with one digit and "05" with two, while 16
// gives "10" with either.
std::string Hex(unsigned value, int minDigits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", minDigits, value);
  return text;
}

const char* StatusText(int status) {
  switch (status) {
    case kNoDeviceConnected: return "No device connected";
    case kDeviceConnected: return "Device connected";
    case kDeviceFailedEnumeration: return "Device FAILED enumeration";
    case kDeviceGeneralFailure: return "Device general FAILURE";
    case kDeviceCausedOvercurrent: return "Device caused overcurrent";
    case kDeviceNotEnoughPower: return "Not enough power for device";
    default: return "Unknown status";
  }
}

// Location code of port i from the running name of its hub. The rules assume a
// one-character root prefix; the walker keeps that character in `name` and puts
// the root hub's real prefix in front when it records or traces a code.
void NextPortName(std::string& name, size_t depth, unsigned i) {
  // On the root hub "R" becomes "R1", then "R2" up to "RF" for port 15; port 16 gives "R10", and
  // from there two characters are replaced. Below a hub on root port 3 the name arrives as "R303",
  // so port 1 turns it into "R301" and port 5 into "R305".
  const size_t length = name.size();
  if (length < depth + 1) {
    name += std::to_string(depth) + Hex(i, 1);
  } else if (length == depth + 1) {
    name += Hex(i, 1);
  } else if (length > 2) {
    name.resize(length - 2);
    name += Hex(i, 2);
  } else {
    name.resize(length - 1);
    name += Hex(i, 1);
  }
}

class Walker {
 public:
  Walker(const TraceLog& trace, HCD_Info& hcd, std::string prefix)
      : trace_(trace), hcd_(hcd), prefix_(std::move(prefix)) {}

  void EnumerateHubPorts(const UsbHub& hub, unsigned portCount, std::string name, size_t depth) {
    static const UsbPort kEmptyPort;
    for (unsigned i = 1; i <= portCount; ++i) {
      NextPortName(name, depth, i);
      // The port count may exceed the number of port entries; the shared empty port serves for the
      // missing ones.
      const UsbPort& port = i <= hub.ports.size() ? hub.ports[i - 1] : kEmptyPort;
      // Records that Add drops still count, so the trace numbers run on past the limit. The sum
      // must be taken before Add changes it.
      const size_t index = hcd_.ports.size() + hcd_.leftOut;
      trace_.Line("  ");
      trace_.Line("Node[" + Shown(name) + "]");
      trace_.Line("Port[" + std::to_string(index) + "] = " + StatusText(port.status));

      HCD_PortInfo record;
      record.name = Shown(name);
      if (port.status != kDeviceConnected) {
        record.connectedHubName = hub.path;
        Add(std::move(record));
        continue;
      }
      if (port.hub) {
        trace_.Line("[Is HUB]");
        trace_.Line("nHubPortPos: " + std::to_string(index));
        // connected stays false for a hub, so the port table receives isHub but no device texts.
        record.isHub = true;
        Add(std::move(record));
        // Stays zero when the count is unknown: the nested call then does nothing, and the name is
        // restored as usual.
        unsigned childPorts = 0;
        if (port.hub->portCount) {
          childPorts = *port.hub->portCount;
        } else {
          trace_.Line(" *** ERROR *** Node information not returned");
        }
        // Decimal port number after a "0"; only two characters come off again,
        // so a hub on port 10 or above leaves one behind (the codes rely on it).
        name += "0" + std::to_string(i);
        EnumerateHubPorts(*port.hub, childPorts, name, depth + 1);
        name.resize(name.size() - 2);
        continue;
      }
      record.connected = true;
      record.hubCount = static_cast<uint8_t>(depth);
      record.connectedHubName = hub.path;
      record.rootDeviceId = port.deviceId;
      record.description = port.description;
      trace_.Line("1-DriverKeyName[" + std::to_string(index) + "] : " + port.deviceId);
      trace_.Line("1...DevInst1 Device ID : " + port.deviceId);
      if (!port.interfaceId.empty()) trace_.Line("2...DevInst2 Device ID : " + port.interfaceId);
      if (!port.diskId.empty()) {
        trace_.Line("3...DevInst1' Device ID : " + port.diskId);
        record.link = port.link;
        trace_.Line(" Str_SymbolicLink : " + record.link);
      }
      Add(std::move(record));
    }
  }

 private:
  // Swaps the one-character root for the real prefix: with prefix "12-", "R305" is shown as
  // "12-305".
  std::string Shown(const std::string& name) const { return prefix_ + name.substr(1); }

  // A dropped record does not stop the walk; later ports are still visited and traced.
  void Add(HCD_PortInfo record) {
    if (hcd_.ports.size() < kMaxPortRecords) {
      hcd_.ports.push_back(std::move(record));
    } else {
      ++hcd_.leftOut;
    }
  }

  const TraceLog& trace_;
  HCD_Info& hcd_;
  std::string prefix_;
};

}  // namespace

// Without the dash, port 3 of root hub 11 would be "113", the same as port 19 (hexadecimal 13) of
// root hub 1; with it the code is "11-3".
std::string RootHubPrefix(size_t number) {
  std::string prefix = std::to_string(number);
  if (number >= 10) prefix += "-";
  return prefix;
}

Device_HCD GetUSBDeviceInfo(const UsbTopology& topology, const TraceLog& trace) {
  trace.Line("Get USB Device Info");
  if (topology.rootHubs.empty()) {
    trace.Line(" *** ERROR *** " +
               (topology.source.empty() ? std::string("The topology source") : "The sysfs root " + topology.source) +
               " holds no USB buses");
  }
  const size_t taken = std::min(topology.rootHubs.size(), USB_DEVICE_HCD_MAX);
  for (size_t k = 0; k < taken; ++k) {
    trace.Line("HCD" + std::to_string(k) + " : " + topology.rootHubs[k].instanceId);
  }
  if (topology.rootHubs.size() > taken) {
    trace.Line(" *** ERROR *** " + std::to_string(topology.rootHubs.size() - taken) +
               " root hubs left out, the table holds " + std::to_string(USB_DEVICE_HCD_MAX));
  }

  // Sized once and not grown, because a Walker keeps a reference to its slot. A root hub skipped
  // below keeps an empty slot, so positions still match the topology.
  Device_HCD table(taken);
  for (size_t k = 0; k < taken; ++k) {
    const UsbHub& hub = topology.rootHubs[k].hub;
    trace.Line("Root Hub Name : " + hub.path);
    if (!hub.portCount) continue;  // node information not read: no ports from this root hub
    trace.Line("HUB -> PORT : " + std::to_string(*hub.portCount));
    Walker walker(trace, table[k], RootHubPrefix(k + 1));
    walker.EnumerateHubPorts(hub, *hub.portCount, "R", 0);
    if (table[k].leftOut > 0) {
      trace.Line(" *** ERROR *** HCD" + std::to_string(k) + " : " + std::to_string(table[k].leftOut) +
                 " ports left out, a root hub holds " + std::to_string(kMaxPortRecords));
    }
    trace.Line(" ");
  }
  return table;
}

}  // namespace tarnel
