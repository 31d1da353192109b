/*
 * Picks one network adapter out of a sysfs tree and keeps its facts as texts. The constructor with
 * two arguments does the work: it gathers candidates from class/net, takes the one that sorts
 * first, reads driver and type from its folder, then asks the address source for addresses and
 * gateway by the chosen name. The other constructors only supply the default root and source. The
 * system source walks getifaddrs and parses the kernel's routing table.
 */
#include "platform/NetAdapterInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/DriveNumbering.h"

namespace {

namespace fs = std::filesystem;

constexpr long kLoopbackType = 772;  // ARPHRD_LOOPBACK

// A file that cannot be opened gives an empty text: the constructor then skips the adapter for
// type or address, and takes 0 for ifindex. Trailing white space is cut because MacText insists on
// exactly 17 characters.
std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// "02:fc:00:00:00:01" -> "02:FC:00:00:00:01"; empty unless six hex pairs that are
// not all zero.
std::string MacText(const std::string& address) {
  if (address.size() != 17) return {};
  std::string text;
  bool nonZero = false;
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    // Every third character, at 2, 5, 8, 11 and 14, must be a colon; the others must be hex
    // digits.
    if (i % 3 == 2) {
      if (c != ':') return {};
    } else {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
      if (c != '0') nonZero = true;
    }
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return nonZero ? text : std::string();
}

// Windows adapter types as the pages print them.
constexpr int kTypeOther = 1;
constexpr int kTypeEthernet = 6;
constexpr int kTypeWireless = 71;
constexpr long kEtherType = 1;  // ARPHRD_ETHER

int AdapterType(const fs::path& dir, long sysfsType) {
  std::error_code error;
  // Wireless is tested first because such an interface commonly reports the Ethernet type in sysfs
  // as well.
  if (fs::exists(dir / "wireless", error) || fs::exists(dir / "phy80211", error)) return kTypeWireless;
  return sysfsType == kEtherType ? kTypeEthernet : kTypeOther;
}

std::string DottedIpv4(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return {};
  sockaddr_in in{};
  std::memcpy(&in, address, sizeof in);
  char text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) ? std::string(text) : std::string();
}

std::vector<plat::Ipv4Address> SystemAddresses(const std::string& name) {
  std::vector<plat::Ipv4Address> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs lists an interface once per address, so several entries may match; ifa_addr may
    // be null for an interface without one.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name || name != a->ifa_name) continue;
    plat::Ipv4Address entry{DottedIpv4(a->ifa_addr), DottedIpv4(a->ifa_netmask)};
    if (!entry.address.empty()) result.push_back(entry);
  }
  ::freeifaddrs(list);
  return result;
}

std::string SystemGateway(const std::string& name) {
  std::ifstream in("/proc/net/route");
  std::string table;
  for (std::string line; std::getline(in, line);) table += line + "\n";
  return plat::DefaultGatewayOf(table, name);
}

}  // namespace

namespace plat {

NetAddressSource SystemNetAddressSource() { return {SystemAddresses, SystemGateway}; }

// Builds a new CNetAdapterInfo on each call, so the adapters are read again every time.
std::string PcMacText() {
  std::string mac = CNetAdapterInfo().GetMacAddress();
  mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
  return mac;
}

std::string DefaultGatewayOf(const std::string& routeTable, const std::string& name) {
  std::istringstream lines(routeTable);
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway;
    // Destination 00000000 marks a default route; short rows and rows of other interfaces are
    // passed over.
    if (!(fields >> iface >> destination >> gateway) || iface != name || destination != "00000000") continue;
    char* end = nullptr;
    const unsigned long value = std::strtoul(gateway.c_str(), &end, 16);
    // Exactly eight hex digits keep the value within 32 bits. A zero gateway is a route without a
    // router, so the search goes on to later rows. On a little-endian host "0102A8C0" becomes
    // 192.168.2.1.
    if (gateway.size() != 8 || *end != '\0' || value == 0) continue;
    // The table holds the address in the host's byte order, which is the order
    // in_addr keeps it in on every host this runs on.
    in_addr address{};
    address.s_addr = static_cast<in_addr_t>(value);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address, text, sizeof text)) return text;
  }
  return {};
}

}  // namespace plat

CNetAdapterInfo::CNetAdapterInfo() : CNetAdapterInfo(plat::ConfiguredSysfsRoot()) {}

CNetAdapterInfo::CNetAdapterInfo(const std::string& sysfsRoot)
    : CNetAdapterInfo(sysfsRoot, plat::SystemNetAddressSource()) {}

CNetAdapterInfo::CNetAdapterInfo(const std::string& sysfsRoot, const plat::NetAddressSource& source) {
  std::error_code error;
  struct Candidate {
    bool physical = false;
    long index = 0;
    long sysfsType = 0;
    std::string name;
    std::string mac;
  };
  std::vector<Candidate> candidates;
  // Passing `error` makes a missing class/net folder an empty range instead of an exception, which
  // ends in kStatusNoDevice below.
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sysfsRoot) / "class" / "net", error)) {
    const fs::path dir = entry.path();
    const std::string type = ReadFirstLine(dir / "type");
    if (type.empty() || std::strtol(type.c_str(), nullptr, 10) == kLoopbackType) continue;
    Candidate c;
    c.name = dir.filename().string();
    c.mac = MacText(ReadFirstLine(dir / "address"));
    if (c.mac.empty()) continue;
    c.sysfsType = std::strtol(type.c_str(), nullptr, 10);
    c.index = std::strtol(ReadFirstLine(dir / "ifindex").c_str(), nullptr, 10);
    c.physical = fs::exists(dir / "device", error);
    candidates.push_back(c);
  }
  if (candidates.empty()) {
    status_ = kStatusNoDevice;
    return;
  }
  // A device-backed adapter with index 5 comes before a virtual one with index 2. The name settles
  // equal indexes, such as two unreadable ones that both count as 0, so the choice does not depend
  // on directory order.
  auto before = [](const Candidate& a, const Candidate& b) {
    if (a.physical != b.physical) return a.physical;
    if (a.index != b.index) return a.index < b.index;
    return a.name < b.name;
  };
  const Candidate& first = *std::min_element(candidates.begin(), candidates.end(), before);
  const fs::path dir = fs::path(sysfsRoot) / "class" / "net" / first.name;
  status_ = kStatusSuccess;
  name_ = first.name;
  mac_ = first.mac;
  // The link is read, not followed: the last component of its target is the driver's name, so a
  // target ending in "drivers/e1000e" gives "e1000e".
  const fs::path driver = fs::read_symlink(dir / "device" / "driver", error);
  description_ = error || driver.filename().empty() ? name_ : driver.filename().string();
  type_ = std::to_string(AdapterType(dir, first.sysfsType));
  const std::vector<plat::Ipv4Address> addresses =
      source.addresses ? source.addresses(name_) : std::vector<plat::Ipv4Address>();
  for (const plat::Ipv4Address& ip : addresses) ipList_ += (ipList_.empty() ? "" : "\r\n") + ip.address;
  if (!addresses.empty()) mask_ = addresses.front().mask;
  // Either function of the source may be left empty; its texts then stay empty too.
  if (source.gateway) gateway_ = source.gateway(name_);
  wins_ = "N/A";
  dhcp_ = "N/A";
}
