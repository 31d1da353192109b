// Port location codes and walk order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "devenum/PortWalk.h"
#include "devenum/TopologyBuilders.h"

namespace tarnel {
namespace {

using namespace tarnel::testing;

// Checks the codes and records that GetUSBDeviceInfo produces when it turns a topology into one
// HCD_Info per root hub. Each holds a flat list of ports in walk order, in which a hub's record is
// followed at once by those of its own ports. The LocationCode tests flatten the names with Codes
// and compare them; the PortWalk tests look at the fields of single records and at the size
// limits. The trace log they share points into a folder that does not exist, so the walks write no
// trace.
const TraceLog kNoTrace("no-such-folder/dout.log");

// Keeps the walk order, so a comparison checks the order of the ports as well as their names.
std::vector<std::string> Codes(const HCD_Info& hcd) {
  std::vector<std::string> codes;
  for (const HCD_PortInfo& port : hcd.ports) codes.push_back(port.name);
  return codes;
}

std::vector<std::string> Codes(const UsbTopology& topology) {
  std::vector<std::string> codes;
  for (const HCD_Info& hcd : GetUSBDeviceInfo(topology, kNoTrace)) {
    for (const std::string& code : Codes(hcd)) codes.push_back(code);
  }
  return codes;
}

TEST(LocationCode, HubOnPortThreeOfRootHubOne) {
  std::vector<UsbPort> ports = EmptyPorts(4);
  // Index 2 is port 3, so the hub is "13". Its ports 1301 to 1304 come before root port "14",
  // which keeps its own number.
  ports[2] = Hub(EmptyPorts(4));
  UsbTopology topology{{Root("usb1", ports)}};
  EXPECT_EQ(Codes(topology), (std::vector<std::string>{"11", "12", "13", "1301", "1302", "1303", "1304", "14"}));
  const Device_HCD table = GetUSBDeviceInfo(topology, kNoTrace);
  // The list is flat: entry 3 is 1301, the hub's first port, and not root port 4.
  EXPECT_TRUE(table[0].ports[2].isHub);
  EXPECT_FALSE(table[0].ports[3].isHub);
}

TEST(LocationCode, HubOnRootPortTenWithNestedHub) {
  std::vector<UsbPort> inner = EmptyPorts(4);
  inner[2] = Hub(EmptyPorts(2));
  std::vector<UsbPort> ports = EmptyPorts(11);
  // Port 10 is written as the digit A. Ports below this hub get three characters (1A001), and
  // those of the hub nested in it two more (1A00301). The root port that follows the hub is named
  // "10B", whereas root port 11 is "1B" in a list with no hub on port 10.
  ports[9] = Hub(inner);
  UsbTopology topology{{Root("usb1", ports)}};
  EXPECT_EQ(Codes(topology),
            (std::vector<std::string>{"11", "12", "13", "14", "15", "16", "17", "18", "19", "1A", "1A001", "1A002",
                                      "1A003", "1A00301", "1A00302", "1A004", "10B"}));
}

TEST(LocationCode, RootPortsSixteenAndSeventeenOfRootHubTwo) {
  UsbTopology topology{{Root("usb1", EmptyPorts(1)), Root("usb2", EmptyPorts(17))}};
  const Device_HCD table = GetUSBDeviceInfo(topology, kNoTrace);
  const std::vector<std::string> second = Codes(table[1]);
  ASSERT_EQ(second.size(), 17u);
  // Port numbers are hexadecimal without padding: port 15 is F, while ports 16 and 17 become 10
  // and 11, so their codes are one character longer.
  EXPECT_EQ(second[0], "21");
  EXPECT_EQ(second[14], "2F");
  EXPECT_EQ(second[15], "210");
  EXPECT_EQ(second[16], "211");
}

TEST(LocationCode, RootHubsFromTenOnCarryTheirNumberAndADash) {
  std::vector<UsbPort> ports = EmptyPorts(11);
  ports[2] = Hub(EmptyPorts(2));
  std::vector<UsbRootHub> roots;
  for (int k = 1; k <= 10; ++k) roots.push_back(Root("usb" + std::to_string(k), ports));
  const Device_HCD table = GetUSBDeviceInfo(UsbTopology{roots}, kNoTrace);
  EXPECT_EQ(Codes(table[0]), (std::vector<std::string>{"11", "12", "13", "1301", "1302", "14", "15", "16", "17", "18",
                                                       "19", "1A", "1B"}));
  // Entry 9 is root hub 10. Its own number is decimal and ends in a dash, while the port after the
  // dash stays hexadecimal, so port 10 reads "10-A".
  EXPECT_EQ(Codes(table[9]), (std::vector<std::string>{"10-1", "10-2", "10-3", "10-301", "10-302", "10-4", "10-5",
                                                       "10-6", "10-7", "10-8", "10-9", "10-A", "10-B"}));
}

// Root hub 1 with a hub on port 10 names its port 11 "10B"; root hub 10 must not
// give any port that code (before, its port 11 did, and port 1 gave "11").
TEST(LocationCode, RootHubTenDoesNotRepeatCodesOfRootHubOne) {
  std::vector<UsbPort> first = EmptyPorts(11);
  first[9] = Hub(EmptyPorts(2));
  std::vector<UsbRootHub> roots{Root("usb1", first)};
  for (int k = 2; k <= 10; ++k) roots.push_back(Root("usb" + std::to_string(k), EmptyPorts(11)));
  const std::vector<std::string> codes = Codes(UsbTopology{roots});
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "10B"), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "11"), 1);
  // A set drops duplicates, so equal sizes mean that no code occurs twice across the ten root
  // hubs.
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
}

// Twenty root hubs of a large line: hubs on one-digit, two-digit and high port
// numbers, nested three deep. Every code is unique, and root hubs 2 to 9 repeat
// root hub 1's codes with their own digit in front.
TEST(LocationCode, CodesAreUniqueOnALargeTopology) {
  // Four ports, the second a hub with four more, so each use adds 8 records. It is placed below
  // both a one-digit and a two-digit root port.
  auto nested = Hub({Empty(), Hub(EmptyPorts(4)), Empty(), Empty()});
  std::vector<UsbPort> ports = EmptyPorts(20);
  ports[0] = Hub(EmptyPorts(4));
  ports[2] = Hub({Empty(), Empty(), Empty(), Empty(), nested, Empty(), Empty()});
  ports[9] = Hub({Empty(), Empty(), Hub(EmptyPorts(3)), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(),
                  Empty(), Empty()});
  ports[11] = Hub(EmptyPorts(4));
  ports[16] = Hub({Empty(), nested});
  std::vector<UsbRootHub> roots;
  for (int k = 1; k <= 20; ++k) roots.push_back(Root("usb" + std::to_string(k), ports));

  const Device_HCD table = GetUSBDeviceInfo(UsbTopology{roots}, kNoTrace);
  ASSERT_EQ(table.size(), 20u);
  std::set<std::string> seen;
  size_t total = 0;
  const std::vector<std::string> first = Codes(table[0]);
  for (size_t k = 0; k < table.size(); ++k) {
    const std::vector<std::string> codes = Codes(table[k]);
    ASSERT_EQ(codes.size(), first.size());
    // A root hub has 20 + 4 + 15 + 15 + 4 + 10 = 68 records here, well under 128. If any were left
    // out, the comparison would miss codes.
    ASSERT_EQ(table[k].leftOut, 0u);
    for (size_t i = 0; i < codes.size(); ++i) {
      // The first character of root hub 1's codes is its whole prefix. Replacing it gives the
      // others: "11" becomes "21" for root hub 2 and "10-1" for root hub 10.
      EXPECT_EQ(codes[i], RootHubPrefix(k + 1) + first[i].substr(1)) << "root hub " << k + 1;
    }
    seen.insert(codes.begin(), codes.end());
    total += codes.size();
  }
  EXPECT_EQ(seen.size(), total);
}

TEST(LocationCode, RootHubPrefixes) {
  EXPECT_EQ(RootHubPrefix(1), "1");
  EXPECT_EQ(RootHubPrefix(9), "9");
  EXPECT_EQ(RootHubPrefix(10), "10-");
  EXPECT_EQ(RootHubPrefix(20), "20-");
}

// A hub's record has isHub set and connected clear, so a caller has to test isHub to tell a hub
// from an empty port. hubCount is the number of hubs between the root hub and the port: 0 for a
// root port, 1 for the disk below the hub.
TEST(PortWalk, RecordsOfAConnectedDeviceAndOfEmptyPorts) {
  UsbPort disk = Disk("1-2", "sdb");
  UsbTopology topology{{Root("usb1", {Empty(), disk, Hub({disk}, "/sys/devices/usb1/1-3")})}};
  const Device_HCD table = GetUSBDeviceInfo(topology, kNoTrace);
  ASSERT_EQ(table[0].ports.size(), 4u);
  const HCD_PortInfo& empty = table[0].ports[0];
  EXPECT_FALSE(empty.connected);
  EXPECT_EQ(empty.connectedHubName, "/sys/devices/usb1");
  const HCD_PortInfo& onRoot = table[0].ports[1];
  EXPECT_TRUE(onRoot.connected);
  EXPECT_EQ(onRoot.hubCount, 0);
  EXPECT_EQ(onRoot.link, disk.link);
  EXPECT_EQ(onRoot.description, kUsbStorageDescription);
  EXPECT_TRUE(table[0].ports[2].isHub);
  EXPECT_FALSE(table[0].ports[2].connected);
  const HCD_PortInfo& belowHub = table[0].ports[3];
  EXPECT_EQ(belowHub.hubCount, 1);
  EXPECT_EQ(belowHub.connectedHubName, "/sys/devices/usb1/1-3");
}

TEST(PortWalk, HubsWithoutPortCountContributeNoPorts) {
  UsbRootHub unreadable = Root("usb1", {});
  // The root hub without a count still takes its place in the table. Otherwise usb2 would move up
  // to entry 0 and its codes would begin with 1.
  unreadable.hub.portCount.reset();
  UsbTopology topology{{unreadable, Root("usb2", {HubWithoutPortCount(), Empty()})}};
  const Device_HCD table = GetUSBDeviceInfo(topology, kNoTrace);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(table[0].ports.empty());
  EXPECT_EQ(Codes(table[1]), (std::vector<std::string>{"21", "22"}));
}

TEST(PortWalk, NoMoreThanTwentyRootHubsAndNoMoreThan128RecordsEach) {
  std::vector<UsbRootHub> roots;
  for (int k = 1; k <= 22; ++k) roots.push_back(Root("usb" + std::to_string(k), EmptyPorts(1)));
  std::vector<UsbPort> wide;
  for (int i = 0; i < 10; ++i) wide.push_back(Hub(EmptyPorts(15)));  // 10 + 150 records
  // The 10 hubs and their 150 ports make 160 records, of which 128 are kept and 32 counted as left
  // out.
  roots[0] = Root("usb1", wide);
  const Device_HCD table = GetUSBDeviceInfo(UsbTopology{roots}, kNoTrace);
  ASSERT_EQ(table.size(), USB_DEVICE_HCD_MAX);
  EXPECT_EQ(table[0].ports.size(), kMaxPortRecords);
  EXPECT_EQ(table[0].leftOut, 160u - 128u);
  // The limit applies to each root hub separately, so the overflow on the first takes nothing from
  // the last one kept.
  EXPECT_EQ(table[19].ports.size(), 1u);
}

}  // namespace
}  // namespace tarnel
