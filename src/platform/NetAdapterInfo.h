// The PC's network adapter, as the tool names the PC by it: the MAC address of its
// first adapter and that adapter's IPv4 addresses.
//
// "First" follows the adapter list the tool was written against: loopback is not
// an adapter; adapters backed by a device (a physical card) come before virtual
// ones; within each, by interface index. Adapters whose address is all zeros are
// left out. The facts are read once, when the object is made.
#pragma once

#include <string>
#include <vector>

class CNetAdapterInfo {
 public:
  // Reads the adapters of the configured sysfs root (ConfiguredSysfsRoot).
  CNetAdapterInfo();
  // Reads the adapters below `sysfsRoot` ("<root>/class/net/<name>/...").
  explicit CNetAdapterInfo(const std::string& sysfsRoot);

  // "%02X:%02X:%02X:%02X:%02X:%02X"; empty when the PC has no adapter.
  std::string GetMacAddress() const { return mac_; }
  // The adapter's IPv4 addresses, dotted, joined by "\r\n"; empty when it has none.
  std::string GetIpAddressList() const { return ipList_; }
  // Interface name ("eth0"); empty when the PC has no adapter.
  std::string GetAdapterName() const { return name_; }

 private:
  std::string name_;
  std::string mac_;
  std::string ipList_;
};

namespace plat {

// The IPv4 addresses of interface `name`, in the order the system lists them.
std::vector<std::string> InterfaceIpv4Addresses(const std::string& name);

}  // namespace plat
