// The facts of the PC's first network adapter, read from a scratch sysfs tree and
// an address source of the test's own.
#include "platform/NetAdapterInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Lays out adapters under a temporary folder in the form of sysfs. The folder belongs to this
// object, so the tree has to live as long as anything reads from its root.
class NetTree {
 public:
  void Add(const std::string& name, const std::string& mac, int type, int index, const std::string& driver = "",
           bool wireless = false) {
    const std::string base = "class/net/" + name + "/";
    dir_.write(base + "address", mac + "\n");
    dir_.write(base + "type", std::to_string(type) + "\n");
    dir_.write(base + "ifindex", std::to_string(index) + "\n");
    if (!driver.empty()) {
      // Both folders must exist before the link is made, as creating a link in a missing folder
      // throws. The driver's name appears only as the last part of the link's target, and that is
      // where the expected description "e1000e" comes from.
      fs::create_directories(dir_.file(base + "device"));
      fs::create_directories(dir_.file("bus/pci/drivers/" + driver));
      fs::create_directory_symlink(dir_.file("bus/pci/drivers/" + driver), dir_.file(base + "device/driver"));
    }
    // The folder's presence is the mark, it holds nothing. With the same type 1 in the tree, wlan0
    // is expected as "71" and eth0, which lacks the folder, as "6".
    if (wireless) fs::create_directories(dir_.file(base + "wireless"));
  }
  const std::string& root() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
};

plat::NetAddressSource Source() {
  plat::NetAddressSource source;
  // Each return names the vector type because a lambda without a declared return type needs the
  // same type from all of them. An unknown adapter gets an empty list.
  source.addresses = [](const std::string& name) {
    if (name == "eth0")
      return std::vector<plat::Ipv4Address>{{"10.0.0.5", "255.255.255.0"}, {"192.168.7.2", "255.255.0.0"}};
    if (name == "wlan0") return std::vector<plat::Ipv4Address>{{"172.16.0.9", "255.240.0.0"}};
    return std::vector<plat::Ipv4Address>{};
  };
  source.gateway = [](const std::string& name) { return name == "eth0" ? std::string("10.0.0.1") : std::string(); };
  return source;
}

TEST(NetAdapterInfo, FirstAdapterFactsAsThePagesShowThem) {
  NetTree tree;
  tree.Add("lo", "00:00:00:00:00:00", 772, 1);
  // Added before eth0 but with the higher ifindex, 5 against 2, and eth0 is the one expected. The
  // loopback entry has index 1 and is still passed over.
  tree.Add("wlan0", "02:fc:00:00:00:07", 1, 5, "iwlwifi", true);
  tree.Add("eth0", "02:fc:00:00:00:01", 1, 2, "e1000e");
  const CNetAdapterInfo info(tree.root(), Source());
  EXPECT_EQ(info.GetStatus(), "Success!");
  EXPECT_EQ(info.GetMacAddress(), "02:FC:00:00:00:01");
  EXPECT_EQ(info.GetDescription(), "e1000e");
  EXPECT_EQ(info.GetType(), "6");
  EXPECT_EQ(info.GetIpAddressList(), "10.0.0.5\r\n192.168.7.2");
  EXPECT_EQ(info.GetIpMask(), "255.255.255.0") << "the mask of the first address";
  EXPECT_EQ(info.GetGateway(), "10.0.0.1");
  EXPECT_EQ(info.GetWinsServer(), "N/A");
  EXPECT_EQ(info.GetDhcpServer(), "N/A");

  NetTree wireless;
  wireless.Add("wlan0", "02:fc:00:00:00:07", 1, 5, "iwlwifi", true);
  const CNetAdapterInfo wifi(wireless.root(), Source());
  EXPECT_EQ(wifi.GetType(), "71");
  EXPECT_EQ(wifi.GetIpAddressList(), "172.16.0.9");
  EXPECT_EQ(wifi.GetGateway(), "");
}

TEST(NetAdapterInfo, NoAdapterLeavesEveryTextEmpty) {
  NetTree tree;
  // A loopback entry alone counts as no adapter.
  tree.Add("lo", "00:00:00:00:00:00", 772, 1);
  const CNetAdapterInfo info(tree.root(), Source());
  EXPECT_EQ(info.GetStatus(), "No net device information!");
  for (const std::string& text :
       {info.GetMacAddress(), info.GetDescription(), info.GetType(), info.GetIpMask(), info.GetIpAddressList(),
        info.GetGateway(), info.GetWinsServer(), info.GetDhcpServer()})
    EXPECT_EQ(text, "");
}

TEST(NetAdapterInfo, DefaultGatewayFromTheRoutingTable) {
  // eth0 has two rows, and the first has a zero gateway and a destination that is not zero: the
  // default route is the row whose destination is 00000000.
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
      "eth1\t00000000\t0202A8C0\t0003\t0\t0\t100\t00000000\n"
      "eth0\t0000000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
      "eth0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\n";
  EXPECT_EQ(plat::DefaultGatewayOf(table, "eth0"), "10.0.0.1");
  EXPECT_EQ(plat::DefaultGatewayOf(table, "eth1"), "192.168.2.2");
  EXPECT_EQ(plat::DefaultGatewayOf(table, "eth2"), "");
  EXPECT_EQ(plat::DefaultGatewayOf("", "eth0"), "");
}

}  // namespace
