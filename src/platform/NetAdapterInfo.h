// The PC's network adapter, as the tool names the PC by it: the MAC address of its
// first adapter and that adapter's IPv4 addresses.
//
// "First" follows the adapter list the tool was written against: loopback is not
// an adapter; adapters backed by a device (a physical card) come before virtual
// ones; within each, by interface index. Adapters whose address is all zeros are
// left out. The facts are read once, when the object is made.
//
// The adapters come from sysfs; their IPv4 addresses, masks and default gateway
// from a NetAddressSource, the system's own (getifaddrs, the routing table) unless
// a test hands in another.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

struct Ipv4Address {
  std::string address;  // dotted
  std::string mask;     // dotted
};

struct NetAddressSource {
  // The IPv4 addresses of an interface, in the order the system lists them.
  std::function<std::vector<Ipv4Address>(const std::string& name)> addresses;
  // The interface's default gateway, dotted; empty when it has none.
  std::function<std::string(const std::string& name)> gateway;
};

NetAddressSource SystemNetAddressSource();

}  // namespace plat

class CNetAdapterInfo {
 public:
  // Status texts.
  static constexpr const char* kStatusSuccess = "Success!";
  static constexpr const char* kStatusNoDevice = "No net device information!";

  // Reads the adapters of the configured sysfs root (ConfiguredSysfsRoot).
  CNetAdapterInfo();
  // Reads the adapters below `sysfsRoot` ("<root>/class/net/<name>/...").
  explicit CNetAdapterInfo(const std::string& sysfsRoot);
  CNetAdapterInfo(const std::string& sysfsRoot, const plat::NetAddressSource& source);

  // "%02X:%02X:%02X:%02X:%02X:%02X"; empty when the PC has no adapter.
  std::string GetMacAddress() const { return mac_; }
  // The adapter's IPv4 addresses, dotted, joined by "\r\n"; empty when it has none.
  std::string GetIpAddressList() const { return ipList_; }
  // Interface name ("eth0"); empty when the PC has no adapter.
  std::string GetAdapterName() const { return name_; }
  // "Success!" when an adapter was read, "No net device information!" when the PC
  // has none.
  std::string GetStatus() const { return status_; }
  // The adapter's driver ("e1000e"), or its interface name when it has no driver.
  std::string GetDescription() const { return description_; }
  // Adapter type as "%d": 6 Ethernet, 71 wireless, 1 any other kind.
  std::string GetType() const { return type_; }
  // Mask of the first IPv4 address; empty when it has none.
  std::string GetIpMask() const { return mask_; }
  std::string GetGateway() const { return gateway_; }
  // Neither is known on this system: always "N/A" once an adapter was read.
  std::string GetWinsServer() const { return wins_; }
  std::string GetDhcpServer() const { return dhcp_; }

 private:
  std::string status_;
  std::string name_;
  std::string mac_;
  std::string description_;
  std::string type_;
  std::string mask_;
  std::string ipList_;
  std::string gateway_;
  std::string wins_;
  std::string dhcp_;
};

namespace plat {

// The gateway of the default route through `name` in a routing table in the form
// of /proc/net/route; empty when there is none.
// The first adapter's MAC address as twelve upper-case hexadecimal digits without
// separators ("02FC00000001"): the PC's name in reports and logs. Empty when the
// PC has no adapter.
std::string PcMacText();

std::string DefaultGatewayOf(const std::string& routeTable, const std::string& name);

}  // namespace plat
