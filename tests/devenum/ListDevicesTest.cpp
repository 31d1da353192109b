// The listing: port table, device and mapping lists, mapping table, log files, trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstring>
#include <filesystem>
#include <memory>

#include "devenum/ListDevices.h"
#include "devenum/PortTable.h"
#include "devenum/TopologyBuilders.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

using namespace tarnel::testing;
using testsupport::ScopedCurrentDir;
using testsupport::TempDir;

// Checks how a topology of root hubs and ports becomes a filled ROOT_Device, and what is written
// to the log files and the trace on the way. Most tests build a UsbTopology, pass it through List
// to ListDevices, and compare the record's port table and mapping with expected entries. The
// PortMapping tests skip the walk and call BuildDeviceLists on a table filled by hand. Tests that
// look at files run inside a temporary current directory, because the log paths and dout.log are
// relative. The trace goes only to a dout.log that already exists, so tests that read it create it
// first.
const std::string kMarker = kDiskInterfaceMarker;

// The 0xAB fill makes each byte that ListDevices fails to clear show up in a comparison. The log
// switch is an input, so it is set after the fill. Tests that write the port table by hand pass a
// fill of 0, since counts and strings must start out empty there.
std::unique_ptr<ROOT_Device> NewRecord(uint8_t logEnabled, uint8_t fill = 0xAB) {
  auto record = std::make_unique<ROOT_Device>();
  std::memset(record.get(), fill, sizeof(ROOT_Device));
  record->logEnabled = logEnabled;
  return record;
}

// ListDevices gets the topology through a callback, which lets a test see whether it was asked for
// at all.
void List(ROOT_Device* record, const UsbTopology& topology) {
  ListDevices(record, [&] { return topology; });
}

struct Mapping {
  std::string name, link;
  bool operator==(const Mapping&) const = default;
};

// Reads up to mapCount and no further, so what lies in the map behind the last entry goes
// unnoticed here. EveryByteNotWrittenIsZero covers that part.
std::vector<Mapping> MappingOf(const ROOT_Device& record) {
  std::vector<Mapping> entries;
  for (uint32_t i = 0; i < record.mapCount; ++i) entries.push_back({record.map[i].name, record.map[i].link});
  return entries;
}

// strcpy writes the text and its terminator and leaves the rest of each field alone. The entry
// must therefore be zeroed beforehand, and both texts must fit their fields.
void SetPort(ROOT_PortEntry& entry, const std::string& name, uint8_t massStorage, uint8_t isHub,
             const std::string& link = "") {
  std::strcpy(entry.name, name.c_str());
  std::strcpy(entry.link, link.c_str());
  entry.massStorage = massStorage;
  entry.isHub = isHub;
}

// The rule on its own: a port table of disk, empty, hub, disk.
TEST(PortMapping, DiskEmptyHubDisk) {
  auto record = NewRecord(0, 0);
  SetPort(record->ports[0], "11", 1, 0, "/a" + kMarker);
  SetPort(record->ports[1], "12", 0, 0);
  SetPort(record->ports[2], "13", 0, 1);
  SetPort(record->ports[3], "14", 1, 0, "/b" + kMarker);
  record->portCount = 4;
  const DeviceLists lists = BuildDeviceLists(*record);
  EXPECT_EQ(lists.devices,
            (std::vector<std::string>{"11=/a" + kMarker, "12=NULL", "13=IsHubExists", "14=/b" + kMarker}));
  // The device list has a line for each port, but the mapping drops hub 13 and keeps empty port 12
  // as a NULL slot, which gives 3 entries. Of these only 11 and 14 carry disks, so diskCount is 2.
  FillMapping(lists.mapping, *record);
  EXPECT_EQ(record->mapCount, 3u);
  EXPECT_EQ(record->diskCount, 2u);
  EXPECT_EQ(MappingOf(*record), (std::vector<Mapping>{{"11", "/a" + kMarker}, {"12", "NULL"}, {"14", "/b" + kMarker}}));
}

TEST(PortMapping, MassStoragePortWithoutDiskLinkMapsToNull) {
  auto record = NewRecord(0, 0);
  // The mass storage mark alone does not make a disk: the link must also contain the marker in its
  // exact case. Ports 12 and 13 fail that test but keep their slots, because they come after the
  // first disk.
  SetPort(record->ports[0], "11", 1, 0, "/a" + kMarker);
  SetPort(record->ports[1], "12", 1, 0, "");
  SetPort(record->ports[2], "13", 1, 0, "/c#{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}");  // marker case differs
  record->portCount = 3;
  const DeviceLists lists = BuildDeviceLists(*record);
  EXPECT_EQ(lists.mapping, (std::vector<std::string>{"11=/a" + kMarker, "12=NULL", "13=NULL"}));
}

TEST(ListDevices, DiskEmptyHubDiskThroughTheWalk) {
  // The hub gives no port count, so the walk finds no ports below it and the table has just the
  // four root ports. A code here is the root hub's number followed by the port, so port 4 of root
  // hub 1 is "14".
  UsbTopology topology{{Root("usb1", {Disk("1-1", "sdb"), Empty(), HubWithoutPortCount(), Disk("1-4", "sdc")})}};
  auto record = NewRecord(0);
  List(record.get(), topology);
  EXPECT_EQ(record->portCount, 4u);
  EXPECT_EQ(
      MappingOf(*record),
      (std::vector<Mapping>{{"11", DiskLink("/sys/block/sdb")}, {"12", "NULL"}, {"14", DiskLink("/sys/block/sdc")}}));
  EXPECT_EQ(record->mapCount, 3u);
  EXPECT_EQ(record->diskCount, 2u);
}

TEST(ListDevices, PortsBeforeTheFirstDiskAreNotMapped) {
  UsbTopology topology{
      {Root("usb1", {Empty(), Device("1-2", "usbhid"), Disk("1-3", "sdb"), Empty(), Device("1-5", "usbhid")})}};
  auto record = NewRecord(0);
  List(record.get(), topology);
  // The port table still lists all five ports; only the mapping starts late, at 13. Once it has
  // started, port 15 keeps a NULL slot although a device that is not a disk sits there.
  EXPECT_EQ(record->portCount, 5u);
  EXPECT_EQ(MappingOf(*record),
            (std::vector<Mapping>{{"13", DiskLink("/sys/block/sdb")}, {"14", "NULL"}, {"15", "NULL"}}));
  EXPECT_EQ(record->diskCount, 1u);
}

// A line's slot is its port's place on the line's hub: the map starts at the
// first port of the hub that carries the first disk (empty ports and ports
// holding other devices included), so a disk on the hub's third port is entry 3
// whatever ports 1 and 2 hold. A disk on a root port starts the map at its own
// port, and a hub above the line's hub (a PC's internal hub) adds no ports.
TEST(ListDevices, TheMapStartsAtTheFirstPortOfTheHubThatCarriesTheFirstDisk) {
  struct Case {
    const char* what;
    UsbTopology topology;
    std::vector<std::string> names;  // the mapping entries' port codes
  };
  // Each hub level below a one-digit root port adds two digits: 110201 is root hub 1, port 1, then
  // port 2 of that hub, then port 1 of the next. Hubs themselves take no slot, so 1102 is missing
  // where it holds the inner hub. Once the map has started, it runs on across root hubs: in the
  // last case the stick at 11 starts it, hub 21 is skipped, and empty port 2101 gets a slot.
  const Case cases[] = {
      {"ports 1 and 2 of the hub empty",
       UsbTopology{{Root("usb1", {Hub({Empty(), Empty(), Disk("1-1.3", "sdb"), Disk("1-1.4", "sdc")})})}},
       {"1101", "1102", "1103", "1104"}},
      {"a keyboard on port 1, nothing on port 2",
       UsbTopology{{Root("usb1", {Hub({Device("1-1.1", "usbhid"), Empty(), Disk("1-1.3", "sdb")})})}},
       {"1101", "1102", "1103"}},
      {"every port of the hub holds its disk",
       UsbTopology{{Root("usb1", {Hub({Disk("1-1.1", "sdb"), Disk("1-1.2", "sdc")})})}},
       {"1101", "1102"}},
      {"the line's hub behind an internal hub: the internal hub's ports do not count",
       UsbTopology{{Root("usb1", {Hub({Empty(), Hub({Empty(), Disk("1-1.2.2", "sdb")}), Disk("1-1.3", "sdc")})})}},
       {"110201", "110202", "1103"}},
      {"a hub on root port 11: codes of three more characters",
       UsbTopology{{Root("usb1", {Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(),
                                  Empty(), Hub({Empty(), Disk("1-11.2", "sdb")})})}},
       {"1B001", "1B002"}},
      {"empty root ports before a disk on a root port are not mapped",
       UsbTopology{{Root("usb1", {Empty(), Hub({Empty()}), Disk("1-3", "sdb"), Empty()})}},
       {"13", "14"}},
      {"the line's hub on the second root hub, a stick on the first",
       UsbTopology{{Root("usb1", {Disk("1-1", "sda")}), Root("usb2", {Hub({Empty(), Disk("2-1.2", "sdb")})})}},
       {"11", "2101", "2102"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto record = NewRecord(0);
    List(record.get(), c.topology);
    std::vector<std::string> names;
    for (const Mapping& entry : MappingOf(*record)) names.push_back(entry.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(ListDevices, PortEntriesCarryTheMassStorageMarkAndLink) {
  // The four devices separate the mark from the link. Both storage descriptions set the mark, with
  // or without a disk behind them, while a link counts only on a port that has the mark.
  UsbPort uas = Disk("1-2", "sdc");
  uas.description = kUasDescription;
  UsbPort noDisk = Device("1-3", kUsbStorageDescription);
  UsbPort other = Device("1-4", "cdc_acm");
  other.link = "/x" + kMarker;  // a link on a device that is not mass storage is not taken
  UsbTopology topology{{Root("usb1", {Disk("1-1", "sdb"), uas, noDisk, other, Hub({Empty()})})}};
  auto record = NewRecord(0);
  List(record.get(), topology);
  // Five root ports and the one port below the hub. The hub's own row, 15, comes just before its
  // port, 1501.
  ASSERT_EQ(record->portCount, 6u);
  const auto& p = record->ports;
  EXPECT_EQ(std::string(p[0].link), DiskLink("/sys/block/sdb"));
  EXPECT_EQ(p[0].massStorage, 1);
  EXPECT_EQ(p[1].massStorage, 1);
  EXPECT_EQ(p[2].massStorage, 1);
  EXPECT_STREQ(p[2].link, "");
  EXPECT_EQ(p[3].massStorage, 0);
  EXPECT_STREQ(p[3].link, "");
  EXPECT_EQ(p[4].isHub, 1);
  EXPECT_EQ(p[4].massStorage, 0);
  EXPECT_STREQ(p[5].name, "1501");
}

TEST(ListDevices, EveryByteNotWrittenIsZero) {
  UsbTopology topology{{Root("usb1", {Disk("1-1", "sdb"), Empty()})}};
  // With the switch on, the log and trace code runs as well, and it must not leave anything behind
  // in the record either.
  auto record = NewRecord(1);
  {
    TempDir dir;
    ScopedCurrentDir cwd(dir.path());
    List(record.get(), topology);
  }
  // The expected record is built from zeros, so the byte comparison also covers unused table
  // entries and the space behind each string. logEnabled is zero here too: ListDevices wipes the
  // switch along with the rest, and so has to read it before that.
  ROOT_Device expected{};
  expected.portCount = 2;
  expected.mapCount = 2;
  expected.diskCount = 1;
  const std::string link = DiskLink("/sys/block/sdb");
  SetPort(expected.ports[0], "11", 1, 0, link);
  SetPort(expected.ports[1], "12", 0, 0);
  std::strcpy(expected.map[0].name, "11");
  std::strcpy(expected.map[0].link, link.c_str());
  std::strcpy(expected.map[1].name, "12");
  std::strcpy(expected.map[1].link, "NULL");
  EXPECT_EQ(std::memcmp(record.get(), &expected, sizeof expected), 0);
  EXPECT_EQ(record->logEnabled, 0);
}

TEST(ListDevices, NothingFoundLeavesAnAllZeroRecord) {
  // The record starts full of 0xAB, so this passes only if the clearing happens even when there
  // are no root hubs to walk.
  auto record = NewRecord(0);
  List(record.get(), UsbTopology{});
  const ROOT_Device zero{};
  EXPECT_EQ(std::memcmp(record.get(), &zero, sizeof zero), 0);
}

TEST(ListDevices, NullRecordDoesNothing) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  // The trace file has to exist for this check to mean anything, since without it no trace would
  // be written anyway. With a null record not even the version lines appear, and the topology is
  // not read.
  dir.write("dout.log", "");
  bool read = false;
  ListDevices(nullptr, [&] {
    read = true;
    return UsbTopology{};
  });
  EXPECT_FALSE(read);
  EXPECT_EQ(dir.read("dout.log"), "");
}

TEST(ListDevices, NoMoreThan128PortEntriesAndTheRestIsTraced) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  dir.write("dout.log", "");
  std::vector<UsbPort> ports;
  // 100 disks on each of two root hubs give 200 ports. Neither root hub reaches 128 on its own, so
  // the limit that applies is that of the record's port table: 200 - 128 = 72 are left out.
  for (int i = 0; i < 100; ++i) ports.push_back(Disk("d" + std::to_string(i), "sd" + std::to_string(i)));
  UsbTopology topology{{Root("usb1", ports), Root("usb2", ports)}};
  auto record = NewRecord(1);
  List(record.get(), topology);
  EXPECT_EQ(record->portCount, 128u);
  EXPECT_EQ(record->mapCount, 128u);
  EXPECT_EQ(record->diskCount, 128u);
  // Entries 0 to 99 belong to root hub 1, so entry 127 is the 28th port of root hub 2. Port
  // numbers are hexadecimal, and 28 is 1C.
  EXPECT_STREQ(record->ports[127].name, "21C");  // port 28 of root hub 2
  EXPECT_NE(dir.read("dout.log").find(" *** ERROR *** 72 ports left out, the port table holds 128\r\n"),
            std::string::npos);
}

// The shared topology walks to six ports: 11, 12, 13, 1301, 1302 and 14. The first disk is at 12
// and 13 is a hub, so four of them are mapped.
class LogFiles : public ::testing::Test {
 protected:
  LogFiles() : cwd_(dir_.path()) {}
  UsbTopology Topology() const {
    return UsbTopology{{Root("usb1", {Empty(), Disk("1-2", "sdb"), Hub({Empty(), Disk("1-3.2", "sdc")}), Empty()})}};
  }
  // Must stay above cwd_, which is built from its path: members are constructed in the order of
  // their declaration and destroyed in reverse.
  TempDir dir_;
  ScopedCurrentDir cwd_;
};

TEST_F(LogFiles, BothFilesByteForByte) {
  // The folder has to be there beforehand, because ListDevices does not create it.
  std::filesystem::create_directories(dir_.file("Configuration/System"));
  auto record = NewRecord(1);
  List(record.get(), Topology());
  const std::string sdb = DiskLink("/sys/block/sdb");
  const std::string sdc = DiskLink("/sys/block/sdc");
  EXPECT_EQ(dir_.read("Configuration/System/pSlRootDevInfo.log"),
            "11=NULL\r\n12=" + sdb + "\r\n13=IsHubExists\r\n1301=NULL\r\n1302=" + sdc + "\r\n14=NULL\r\n");
  // Compared with the device list above, 11 is gone because it precedes the first disk, and 13
  // because it is a hub.
  EXPECT_EQ(dir_.read("Configuration/System/pSlMapping.log"),
            "12=" + sdb + "\r\n1301=NULL\r\n1302=" + sdc + "\r\n14=NULL\r\n");
}

TEST_F(LogFiles, EmptyListsGiveEmptyFilesInAFolderOfAnotherCase) {
  std::filesystem::create_directories(dir_.file("configuration/SYSTEM"));
  // The file's name differs in case from the one ListDevices uses. It must be found all the same
  // and emptied, rather than joined by a second file.
  dir_.write("configuration/SYSTEM/pslmapping.log", "old\r\n");
  auto record = NewRecord(1);
  // Two empty ports give two device lines but no disk to start the mapping, so the mapping file is
  // written with no content. The old line must not survive, or it would pass for a current
  // mapping.
  List(record.get(), UsbTopology{{Root("usb1", EmptyPorts(2))}});
  EXPECT_EQ(dir_.read("configuration/SYSTEM/pSlRootDevInfo.log"), "11=NULL\r\n12=NULL\r\n");
  EXPECT_EQ(dir_.read("configuration/SYSTEM/pslmapping.log"), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("Configuration")));
}

TEST_F(LogFiles, LogSwitchOffWritesNothing) {
  std::filesystem::create_directories(dir_.file("Configuration/System"));
  dir_.write("Configuration/System/pSlMapping.log", "old\r\n");
  auto record = NewRecord(0);
  List(record.get(), Topology());
  // The switch governs the files alone; the record is filled either way. The old mapping file
  // keeps its content.
  EXPECT_EQ(record->mapCount, 4u);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("Configuration/System/pSlRootDevInfo.log")));
  EXPECT_EQ(dir_.read("Configuration/System/pSlMapping.log"), "old\r\n");
}

TEST_F(LogFiles, MissingFolderStillFillsTheRecord) {
  auto record = NewRecord(1);
  // The switch is on, but neither log file can be written. That must not cost the caller the
  // record, nor make ListDevices create the folder.
  List(record.get(), Topology());
  EXPECT_EQ(record->mapCount, 4u);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("Configuration")));
}

class Trace : public ::testing::Test {
 protected:
  Trace() : cwd_(dir_.path()) {}
  TempDir dir_;
  ScopedCurrentDir cwd_;
};

TEST_F(Trace, NoTraceFileIsCreated) {
  // Both switch values are tried, because the version lines are written even with the switch off
  // and could create the file by themselves.
  for (uint8_t logEnabled : {0, 1}) {
    auto record = NewRecord(logEnabled);
    List(record.get(), UsbTopology{{Root("usb1", {Disk("1-1", "sdb")})}});
    EXPECT_FALSE(std::filesystem::exists(dir_.file("dout.log")));
  }
}

TEST_F(Trace, SwitchOffWritesOnlyTheVersionLines) {
  dir_.write("dout.log", "before\r\n");
  auto record = NewRecord(0);
  List(record.get(), UsbTopology{{Root("usb1", {Disk("1-1", "sdb")})}});
  // The text already in the file stays in front, so the trace appends. The two version lines do
  // not depend on the switch; the rest of the trace does.
  EXPECT_EQ(dir_.read("dout.log"), "before\r\nVer 1.1\r\nLinux\r\n");
}

// Another writer holding the lock on dout.log (in this process or another) holds
// the trace back until it lets go.
TEST_F(Trace, WritesWaitForTheLockOnTheTraceFile) {
  dir_.write("dout.log", "");
  // flock ties the lock to this open of the file, so the lister's own open conflicts with it even
  // within one process. A read-only descriptor is enough to take an exclusive lock.
  const int holder = open("dout.log", O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::thread lister([] {
    auto record = NewRecord(0);
    List(record.get(), UsbTopology{});
  });
  // Gives the thread time to reach the lock. The check that follows can still read the file,
  // because flock is advisory and stops only those who ask for the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(dir_.read("dout.log"), "");
  flock(holder, LOCK_UN);
  // The trace is complete only once the thread has ended, so the join has to come before the last
  // read.
  lister.join();
  close(holder);
  EXPECT_EQ(dir_.read("dout.log"), "Ver 1.1\r\nLinux\r\n");
}

TEST_F(Trace, FullTraceOfASmallTopology) {
  dir_.write("dout.log", "");
  UsbPort disk = Disk("1-1", "sdb");
  // Covers the four kinds of port the walk tells apart: a disk, a hub with a device below it, an
  // empty port, and a hub whose port count cannot be read.
  UsbTopology topology{{Root("usb1", {disk, Hub({Device("1-2.1", "usbhid")}, "/sys/devices/usb1/1-2"), Empty()}),
                        Root("usb2", {HubWithoutPortCount()})}};
  topology.rootHubs[1].hub.portCount = 1;
  auto record = NewRecord(1);
  List(record.get(), topology);
  const std::string link = disk.link;
  // The trace comes in stages: version lines, the root hubs, the walk of each root hub, a dump of
  // the records, and the two log files that could not be written because their folder is absent.
  // The number in Port[n] is the record's index within its root hub and not the port number, so
  // 1201 is Port[2] and 13 is Port[3]. Total Port also counts records: three root ports and one
  // below the hub make 4. Hubs appear as "No Device." in the dump, since their records are not
  // marked as connected.
  EXPECT_EQ(dir_.read("dout.log"),
            "Ver 1.1\r\n"
            "Linux\r\n"
            "Get USB Device Info\r\n"
            "HCD0 : usb1\r\n"
            "HCD1 : usb2\r\n"
            "Root Hub Name : /sys/devices/usb1\r\n"
            "HUB -> PORT : 3\r\n"
            "  \r\n"
            "Node[11]\r\n"
            "Port[0] = Device connected\r\n"
            "1-DriverKeyName[0] : 1-1\r\n"
            "1...DevInst1 Device ID : 1-1\r\n"
            "2...DevInst2 Device ID : 1-1:1.0\r\n"
            "3...DevInst1' Device ID : sdb\r\n"
            " Str_SymbolicLink : " +
                link +
                "\r\n"
                "  \r\n"
                "Node[12]\r\n"
                "Port[1] = Device connected\r\n"
                "[Is HUB]\r\n"
                "nHubPortPos: 1\r\n"
                "  \r\n"
                "Node[1201]\r\n"
                "Port[2] = Device connected\r\n"
                "1-DriverKeyName[2] : 1-2.1\r\n"
                "1...DevInst1 Device ID : 1-2.1\r\n"
                "  \r\n"
                "Node[13]\r\n"
                "Port[3] = No device connected\r\n"
                " \r\n"
                "Root Hub Name : /sys/devices/usb2\r\n"
                "HUB -> PORT : 1\r\n"
                "  \r\n"
                "Node[21]\r\n"
                "Port[0] = Device connected\r\n"
                "[Is HUB]\r\n"
                "nHubPortPos: 0\r\n"
                " *** ERROR *** Node information not returned\r\n"
                " \r\n"
                "HCD 0  Total Port : 4\r\n"
                "[11]\r\n"
                "    Port 0 : Is exists.\r\n"
                "      HUBCount : 0\r\n"
                "      ConnectedHubName : /sys/devices/usb1\r\n"
                "      RootDeviceID : 1-1\r\n"
                "      SymbolicLink : " +
                link +
                "\r\n"
                "      DeviceDesc : USB Mass Storage Device\r\n"
                "[12]\r\n"
                "    Port 1 : No Device.\r\n"
                "      HUBCount : 0\r\n"
                "      ConnectedHubName : \r\n"
                "[1201]\r\n"
                "    Port 2 : Is exists.\r\n"
                "      HUBCount : 1\r\n"
                "      ConnectedHubName : /sys/devices/usb1/1-2\r\n"
                "      RootDeviceID : 1-2.1\r\n"
                "      SymbolicLink : \r\n"
                "      DeviceDesc : usbhid\r\n"
                "[13]\r\n"
                "    Port 3 : No Device.\r\n"
                "      HUBCount : 0\r\n"
                "      ConnectedHubName : /sys/devices/usb1\r\n"
                "HCD 1  Total Port : 1\r\n"
                "[21]\r\n"
                "    Port 0 : No Device.\r\n"
                "      HUBCount : 0\r\n"
                "      ConnectedHubName : \r\n"
                " *** ERROR *** Cannot write Configuration/System/pSlRootDevInfo.log\r\n"
                " *** ERROR *** Cannot write Configuration/System/pSlMapping.log\r\n");
}

TEST(MassStorageDescription, TheTenRowsAndTheirPrefixLengths) {
  struct Case {
    std::string description;
    bool massStorage;
  };
  // Prefix rows compare a fixed number of bytes and ignore what follows, while the two UAS rows in
  // plain English compare the whole text, so one more character makes them fail. Near misses sit
  // just below a limit: "USB " and three bytes reach the 7 of row 3, two bytes make 6 and do not
  // match. Case counts, and the driver name "usb-storage" is not among the descriptions.
  const Case cases[] = {
      {"USB Mass Storage Device", true},
      {"USB Mass Storage Device (2)", true},  // 23-byte prefix
      {"USB Mass Storage Devic", false},
      {"USB Attached SCSI (UAS) Mass Storage Device", true},
      {"USB Attached SCSI (UAS) Mass Storage Device2", false},  // whole text must match
      {"USB Attached SCSI (UAS)Mass Storage Device", true},
      {"USB Attached SCSI (UAS)Mass Storage Device ", false},
      {"USB \xB4\xF3\xC8\xDD\xC1\xBF\xB4", true},  // row 2: first 11 bytes
      {"USB \xB4\xF3\xC8", true},                  // row 3: first 7 bytes
      {"USB \xB4\xF3", false},
      {"USB Attached SCSI (UAS) \xB4\xF3\xC8", true},                 // row 4: 27 bytes
      {"USB Attached SCSI (UAS)\xB4\xF3\xC8\xDD\xC1\xBF\xB4", true},  // row 6: 30 bytes
      {"USB \xB4\xEB\xBF\xEB\xB7\xAE \xC0\xFA\xC0", true},            // row 9: 13 bytes
      {"USB \xB4\xEB\xBF\xEB\xB7\xAE \xC0", false},
      {"USB Attached SCSI (UAS) \xB4\xEB\xBF\xEB\xB7\xAE \xC0\xFA\xC0", true},  // row 10: 33 bytes
      {"usb mass storage device", false},
      {"usb-storage", false},
      {"", false},
  };
  for (const Case& c : cases) { EXPECT_EQ(IsMassStorageDescription(c.description), c.massStorage) << c.description; }
}

// A link is never cut into its field (a cut link names another disk, or none,
// and one cut after its marker still looks like a disk): one that does not fit
// is left out, the port maps no disk, and the trace says so.
TEST_F(Trace, ALinkThatDoesNotFitIsLeftOutNeverCut) {
  // 259 characters and the terminating zero still fit the field; 260 is the first length that does
  // not.
  for (const size_t length : {259u, 260u, 262u, 300u}) {
    SCOPED_TRACE(length);
    UsbPort disk = Disk("1-1", "sdb");
    // The slash, the # and the marker take 2 + kMarker.size() characters, and the filler makes up
    // the rest to reach the exact length.
    disk.link = "/" + std::string(length - 2 - kMarker.size(), 'd') + "#" + kMarker;
    ASSERT_EQ(disk.link.size(), length);
    UsbTopology topology{{Root("usb1", {disk, Disk("1-2", "sdc")})}};
    // Emptied in each round, so a message from an earlier length cannot satisfy the search below.
    dir_.write("dout.log", "");
    auto record = NewRecord(1);
    List(record.get(), topology);
    if (length <= 259) {
      EXPECT_EQ(std::string(record->ports[0].link), disk.link);
      EXPECT_EQ(MappingOf(*record), (std::vector<Mapping>{{"11", disk.link}, {"12", DiskLink("/sys/block/sdc")}}));
      continue;
    }
    EXPECT_EQ(record->ports[0].link[0], '\0') << "nothing of the link is kept";
    // Without its link port 11 is no disk, so the map starts at 12. Port 11 gets no NULL slot,
    // because it now lies before the first disk.
    EXPECT_EQ(MappingOf(*record), (std::vector<Mapping>{{"12", DiskLink("/sys/block/sdc")}}));
    EXPECT_NE(dir_.read("dout.log").find("Disk link of " + std::to_string(length) + " characters does not fit"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tarnel
