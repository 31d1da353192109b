// The sysfs topology source on fixture trees, and the exported entry on top of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "devenum/MassStorage.h"
#include "devenum/PortTable.h"
#include "devenum/SysfsTopology.h"
#include "devenum/TarnelExports.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace tarnel {
namespace {

using sysfstree::Device;
using sysfstree::Hub;
using sysfstree::Interface;
using sysfstree::kScsiCdRom;
using sysfstree::kScsiDisk;
using sysfstree::kScsiProcessor;
using sysfstree::kScsiReducedBlock;
using sysfstree::ScsiUnit;
using sysfstree::SysfsTreeWriter;
using sysfstree::Unit;
using sysfstree::UsbInterface;
using sysfstree::UsbNode;
using sysfstree::WrittenDisk;
using testsupport::ScopedCurrentDir;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Describes USB trees in memory, has SysfsTreeWriter write them below a temporary folder, and
// checks what ReadSysfsTopology and ListQxDevice make of them. The helpers build the parts of a
// tree; the fixture holds a shared one, which a test may change before it calls Write, and Write
// also keeps the link of each disk for the expected values. ListQxDevice takes its root from the
// environment and its logs are read from the current folder, so those tests set both before the
// call. The last tests cover how the root is configured and the entries' behaviour on null input.
sysfstree::UsbRootHub RootHub(int bus, int ports, std::vector<UsbNode> children) {
  sysfstree::UsbRootHub root;
  root.bus = bus;
  root.ports = ports;
  root.children = std::move(children);
  // Each bus gets a controller folder of its own: bus 1 gives 0000:00:14.1, which is part of the
  // paths that TopologyModel spells out.
  root.controller = "pci0000:00/0000:00:14." + std::to_string(bus);
  return root;
}

// The class, subclass and protocol stay 08, 06 and 50 even when the driver is uas, so the
// different descriptions the tests expect must come from the driver name. `number` is the
// interface number and has to match the place the case means it to have, as in 1.10 for interface
// 10.
UsbInterface Storage(const std::string& driver, int host, std::vector<ScsiUnit> units, int number = 0) {
  UsbInterface storage = Interface(number, "08", "06", "50", driver);
  storage.scsiHost = host;
  storage.units = std::move(units);
  return storage;
}

// All storage devices share one set of ids and one product name; the tests tell them apart by
// port, interface and disk.
UsbNode StorageDevice(std::vector<UsbInterface> interfaces) {
  return Device("f1a0", "0577", "Stick", std::move(interfaces));
}

// usb1: port 1 usb-storage disk; port 2 a hub with a UAS disk, an empty port, a
// nested hub (with a usb-storage bridge that has no disk) and a hub whose port
// count cannot be read; port 3 empty; port 4 a keyboard.
// usb2: a usb-storage disk on port 2. usb3: one empty port. usb10: no port count.
class SysfsTopologyOnATree : public ::testing::Test {
 protected:
  // Only builds the model; nothing is on disk until a test calls Write. The two unreadable port
  // counts, on the hub at port 4 of the nested hub and on usb10, are there to show that such a hub
  // is still listed but adds no ports.
  SysfsTopologyOnATree() : writer_(dir_.path() + "/sys") {
    UsbNode unreadable = Hub(0);
    unreadable.portCountReadable = false;
    const UsbNode hub = Hub(4, {StorageDevice({Storage("uas", 4, {Unit(0, kScsiDisk, "sdc", "sg4")})}),
                                {},
                                Hub(2, {{}, StorageDevice({Storage("usb-storage", 0, {})})}),
                                unreadable});
    tree_.rootHubs = {
        RootHub(1, 4,
                {StorageDevice({Storage("usb-storage", 3, {Unit(0, kScsiDisk, "sdb", "sg3")})}),
                 hub,
                 {},
                 Device("046d", "c31c", "Keyboard", {Interface(0, "03", "01", "01", "usbhid")})}),
        RootHub(2, 2, {{}, StorageDevice({Storage("usb-storage", 5, {Unit(0, kScsiDisk, "sdd", "sg5")})})}),
        RootHub(3, 1, {}),
        RootHub(10, 0, {}),
    };
    // usb10 is the last root hub in the list, so back() is the one that loses its port count.
    tree_.rootHubs.back().portCountReadable = false;
  }

  std::string root() const { return writer_.Root(); }

  // Writes the tree; the link of each disk by name.
  void Write() {
    // A disk name that occurs twice keeps the link of the later entry. The cases on usb3 reuse
    // names such as sdc and sdd from usb1 and usb2, so their expected links rely on this.
    for (const WrittenDisk& disk : writer_.Write(tree_)) links_[disk.disk] = disk.link;
  }
  // An unknown disk name gives an empty string, because operator[] adds an empty entry for it.
  std::string Link(const std::string& disk) { return links_[disk]; }

  // Must stay declared before writer_: members are initialised in this order, and writer_ is built
  // from this folder's path.
  TempDir dir_;
  SysfsTreeWriter writer_;
  sysfstree::SysfsTree tree_;
  std::map<std::string, std::string> links_;
};

// Checks the model itself, before any port numbering: root hubs, port states, descriptions, disks
// and nested hubs. The ASSERT lines guard the indexing and pointer use that follow them.
TEST_F(SysfsTopologyOnATree, TopologyModel) {
  Write();
  const UsbTopology topology = ReadSysfsTopology(root());
  ASSERT_EQ(topology.rootHubs.size(), 4u);
  EXPECT_EQ(topology.rootHubs[0].instanceId, "usb1");
  EXPECT_EQ(topology.rootHubs[1].instanceId, "usb2");
  EXPECT_EQ(topology.rootHubs[2].instanceId, "usb3");
  // Buses are ordered by number: sorted as text, usb10 would come before usb2.
  EXPECT_EQ(topology.rootHubs[3].instanceId, "usb10");
  EXPECT_FALSE(topology.rootHubs[3].hub.portCount.has_value());
  EXPECT_EQ(topology.rootHubs[0].hub.path, root() + "/devices/pci0000:00/0000:00:14.1/usb1");

  const UsbHub& usb1 = topology.rootHubs[0].hub;
  ASSERT_EQ(usb1.ports.size(), 4u);
  EXPECT_EQ(usb1.ports[0].status, kDeviceConnected);
  EXPECT_EQ(usb1.ports[0].deviceId, "1-1");
  EXPECT_EQ(usb1.ports[0].interfaceId, "1-1:1.0");
  EXPECT_EQ(usb1.ports[0].description, "USB Mass Storage Device");
  EXPECT_EQ(usb1.ports[0].diskId, "sdb");
  // The one link written out in full, which pins its form: the block device's folder under
  // devices, then # and the marker. Later checks compare with the link that the writer reported.
  EXPECT_EQ(usb1.ports[0].link, root() +
                                    "/devices/pci0000:00/0000:00:14.1/usb1/1-1/1-1:1.0/host3/target3:0:0/"
                                    "3:0:0:0/block/sdb#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
  EXPECT_EQ(usb1.ports[2].status, kNoDeviceConnected);
  // A port whose device has no storage interface is described by its driver's name and has no
  // link.
  EXPECT_EQ(usb1.ports[3].description, "usbhid");
  EXPECT_EQ(usb1.ports[3].link, "");

  ASSERT_TRUE(usb1.ports[1].hub);
  const UsbHub& hub = *usb1.ports[1].hub;
  EXPECT_EQ(hub.portCount, 4u);
  EXPECT_EQ(hub.ports[0].description, "USB Attached SCSI (UAS) Mass Storage Device");
  EXPECT_EQ(hub.ports[0].link, Link("sdc"));
  ASSERT_TRUE(hub.ports[2].hub);
  EXPECT_EQ(hub.ports[2].hub->ports[1].description, "USB Mass Storage Device");
  // The bridge is recognised as storage by its interface alone, so it keeps the storage
  // description while its link stays empty.
  EXPECT_EQ(hub.ports[2].hub->ports[1].link, "");
  ASSERT_TRUE(hub.ports[3].hub);
  EXPECT_FALSE(hub.ports[3].hub->portCount.has_value());
}

TEST_F(SysfsTopologyOnATree, ListQxDeviceFillsRecordAndLogs) {
  Write();
  // The trailing slash must not reach the links: they are compared with the ones the writer gave
  // for the root without it.
  ScopedEnv env("FERRO_SYSFSROOT", root() + "/");
  ScopedCurrentDir cwd(dir_.path());
  // The two logs are read from this folder, relative to the current one, so it is made before the
  // call.
  std::filesystem::create_directories(dir_.file("Configuration/System"));
  auto record = std::make_unique<ROOT_Device>();
  // Filling the record with junk shows that the call sets the counts and entries itself and does
  // not rely on a zeroed record. logEnabled is set afterwards, since it is an input; the call
  // clears it.
  std::memset(record.get(), 0xCD, sizeof(ROOT_Device));
  record->logEnabled = 1;
  ListQxDevice(record.get());

  // Ten ports under usb1 (four of its own, four on the nested hub, two on the hub below that), two
  // on usb2 and one on usb3 make 13; usb10 adds none. The mapping leaves out the three hubs 12,
  // 1203 and 1204, which gives 10.
  EXPECT_EQ(record->portCount, 13u);
  EXPECT_EQ(record->mapCount, 10u);
  EXPECT_EQ(record->diskCount, 3u);
  EXPECT_EQ(record->logEnabled, 0);
  // A port behind a hub appends two digits to the hub's name: port 2 of hub 1203 is 120302. A
  // storage device without a disk is logged as NULL, just like an empty port.
  EXPECT_EQ(dir_.read("Configuration/System/pSlRootDevInfo.log"), "11=" + Link("sdb") +
                                                                      "\r\n"
                                                                      "12=IsHubExists\r\n"
                                                                      "1201=" +
                                                                      Link("sdc") +
                                                                      "\r\n"
                                                                      "1202=NULL\r\n"
                                                                      "1203=IsHubExists\r\n"
                                                                      "120301=NULL\r\n"
                                                                      "120302=NULL\r\n"
                                                                      "1204=IsHubExists\r\n"
                                                                      "13=NULL\r\n"
                                                                      "14=NULL\r\n"
                                                                      "21=NULL\r\n"
                                                                      "22=" +
                                                                      Link("sdd") +
                                                                      "\r\n"
                                                                      "31=NULL\r\n");
  EXPECT_EQ(dir_.read("Configuration/System/pSlMapping.log"), "11=" + Link("sdb") +
                                                                  "\r\n"
                                                                  "1201=" +
                                                                  Link("sdc") +
                                                                  "\r\n"
                                                                  "1202=NULL\r\n"
                                                                  "120301=NULL\r\n"
                                                                  "120302=NULL\r\n"
                                                                  "13=NULL\r\n"
                                                                  "14=NULL\r\n"
                                                                  "21=NULL\r\n"
                                                                  "22=" +
                                                                  Link("sdd") +
                                                                  "\r\n"
                                                                  "31=NULL\r\n");
  // Entries follow the order of the log, so index 6 is 120302. Only massStorage tells it from an
  // empty port, as both have an empty link.
  EXPECT_EQ(record->ports[6].massStorage, 1);  // the bridge without a disk
  EXPECT_STREQ(record->ports[6].link, "");
  EXPECT_STREQ(record->map[1].name, "1201");
  EXPECT_EQ(std::string(record->map[1].link), Link("sdc"));
}

// What the device on usb3 port 1 shows for its interfaces: the description, the
// interface that gave it and the disk. Units and interfaces are written in the
// order given; the reader must order them by number.
TEST_F(SysfsTopologyOnATree, TheDiskOfAPortIsTheFirstDiskUnitOfItsFirstStorageInterfaceWithOne) {
  // Takes the unit by value, so the copy it returns is the only one that loses its links.
  auto unlinked = [](ScsiUnit unit) {
    unit.disk.linked = false;
    return unit;
  };
  std::vector<ScsiUnit> twelveLuns = {Unit(0, kScsiCdRom, "sr1", "sg6"), Unit(1, kScsiProcessor, "", "sg7")};
  // Written from LUN 11 down to 2, so neither the order of writing nor text order gives the right
  // answer: as text, LUN 10 (sdd) would come before LUN 2 (sdl).
  for (int lun = 11; lun >= 2; --lun) {
    const std::string disk = std::string("sd") + char('c' + 11 - lun);  // LUN 11 is sdc, LUN 2 sdl
    twelveLuns.push_back(Unit(lun, kScsiDisk, disk, "sg" + std::to_string(lun + 6)));
  }
  std::vector<UsbInterface> phone;
  for (int number = 0; number < 14; ++number) phone.push_back(Interface(number, "ff", "42", "01", ""));
  phone[0].driver = "rndis_host";
  phone[3] = Interface(3, "ff", "08", "50", "option");
  std::vector<UsbInterface> twoStorage = phone;
  // Interface 10 holds sdb and interface 2 holds sdc. Text order would put 1.10 before 1.2 and
  // choose sdb; number order gives sdc. The storage interface also wins over the rndis_host driver
  // on interface 0.
  twoStorage[10] = Storage("usb-storage", 8, {Unit(0, kScsiDisk, "sdb", "sg8")}, 10);
  twoStorage[2] = Storage("uas", 9, {Unit(0, kScsiDisk, "sdc", "sg9")}, 2);
  std::vector<UsbInterface> cdromThenDisk = {Storage("usb-storage", 10, {Unit(0, kScsiCdRom, "sr0")}, 0),
                                             Storage("usb-storage", 11, {Unit(0, kScsiDisk, "sdd")}, 1)};

  // An empty interfaceId means that no storage interface was found, and an empty disk that none of
  // the units counts as a disk; the two are independent, as the CD-ROM case shows.
  struct Case {
    const char* what;
    std::vector<UsbInterface> interfaces;
    std::string description, interfaceId, disk;
  };
  const std::string kStorage = kUsbStorageDescription;
  const Case cases[] = {
      {"units in number order",
       {Storage("usb-storage", 6, {Unit(1, kScsiDisk, "sdf"), Unit(0, kScsiDisk, "sde")})},
       kStorage,
       "3-1:1.0",
       "sde"},
      {"a CD-ROM on LUN 0 and the disk on LUN 1",
       {Storage("usb-storage", 6, {Unit(0, kScsiCdRom, "sr1", "sg2"), Unit(1, kScsiDisk, "sdc", "sg3")})},
       kStorage,
       "3-1:1.0",
       "sdc"},
      {"only a CD-ROM", {Storage("usb-storage", 6, {Unit(0, kScsiCdRom, "sr1", "sg2")})}, kStorage, "3-1:1.0", ""},
      {"LUN 2 comes before LUN 10", {Storage("usb-storage", 6, twelveLuns)}, kStorage, "3-1:1.0", "sdl"},
      {"a reduced-block unit",
       {Storage("usb-storage", 6, {Unit(0, kScsiReducedBlock, "sdg")})},
       kStorage,
       "3-1:1.0",
       "sdg"},
      {"a disk without its links is no disk yet",
       {Storage("uas", 6, {unlinked(Unit(0, kScsiDisk, "sdh")), Unit(1, kScsiDisk, "sdi")})},
       kUasDescription,
       "3-1:1.0",
       "sdi"},
      {"only a disk without its links",
       {Storage("uas", 6, {unlinked(Unit(0, kScsiDisk, "sdh"))})},
       kUasDescription,
       "3-1:1.0",
       ""},
      {"subclass 08 under a vendor class is not storage", phone, "rndis_host", "", ""},
      {"storage interfaces in number order", twoStorage, kUasDescription, "3-1:1.2", "sdc"},
      {"the first storage interface that holds a disk", cdromThenDisk, kStorage, "3-1:1.1", "sdd"},
      {"another driver on a storage interface",
       {Storage("ums-realtek", 6, {Unit(0, kScsiDisk, "sde")})},
       "ums-realtek",
       "3-1:1.0",
       "sde"},
  };
  for (const Case& c : cases) {
    // Index 2 is usb3, so its first child is device 3-1, the prefix of the expected interface ids.
    tree_.rootHubs[2].children = {Device("12d1", "1f01", "Device", c.interfaces)};
    Write();
    const UsbTopology topology = ReadSysfsTopology(root());
    const UsbPort& port = topology.rootHubs[2].hub.ports[0];
    EXPECT_EQ(port.description, c.description) << c.what;
    EXPECT_EQ(port.interfaceId, c.interfaceId) << c.what;
    EXPECT_EQ(port.diskId, c.disk) << c.what;
    EXPECT_EQ(port.link, c.disk.empty() ? "" : Link(c.disk)) << c.what;
  }
}

// A root that holds no USB tree (missing, or the folder above "sys") gives no
// ports, and the trace names it.
TEST(SysfsTopology, ARootWithoutUsbBusesGivesNoPortsAndSaysSoInTheTrace) {
  TempDir dir;
  SysfsTreeWriter writer(dir.path() + "/sys");
  writer.Write(sysfstree::SysfsTree{{RootHub(1, 1, {})}, {}});
  ScopedCurrentDir cwd(dir.path());
  for (const std::string& root : {dir.path() + "/absent", dir.path()}) {
    // Emptied on each pass, so the message found below must come from this root and not from the
    // one before.
    dir.write("dout.log", "");
    ScopedEnv env("FERRO_SYSFSROOT", root);
    EXPECT_TRUE(ReadSysfsTopology(root).rootHubs.empty()) << root;
    auto record = std::make_unique<ROOT_Device>();
    record->logEnabled = 1;
    ListQxDevice(record.get());
    EXPECT_EQ(record->portCount, 0u) << root;
    EXPECT_NE(dir.read("dout.log")
                  .find("Get USB Device Info\r\n *** ERROR *** The sysfs root " + root + " holds no USB buses\r\n"),
              std::string::npos)
        << dir.read("dout.log");
  }
  // Without this the error text of the loop would still be in the file and the check for its
  // absence would fail.
  dir.write("dout.log", "");
  ScopedEnv env("FERRO_SYSFSROOT", dir.path() + "/sys");
  auto record = std::make_unique<ROOT_Device>();
  record->logEnabled = 1;
  ListQxDevice(record.get());
  EXPECT_EQ(record->portCount, 1u);
  EXPECT_EQ(dir.read("dout.log").find("holds no USB buses"), std::string::npos);
}

// The settings file written in the first block stays in place for the next two, so they also show
// that the environment variable takes precedence over it.
TEST(SysfsTopology, ConfiguredRootFromTheEnvironmentThenThePlatformSettingsFile) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  {
    ScopedEnv env("FERRO_SYSFSROOT", std::nullopt);
    EXPECT_EQ(ConfiguredSysfsRoot(), "/sys");
    // The value under [Other] must be ignored. The section and key match despite their case and
    // spaces, and the quotes, spaces and final slash are removed from the value.
    dir.write("Ferrodan-Platform.ini",
              "[Other]\r\nSysfsRoot=/no\r\n[ platform ]\r\n sysfsroot = \"/srv/line/sys/\" \r\n");
    EXPECT_EQ(ConfiguredSysfsRoot(), "/srv/line/sys");
  }
  {
    ScopedEnv env("FERRO_SYSFSROOT", "/srv/other//");
    EXPECT_EQ(ConfiguredSysfsRoot(), "/srv/other");
  }
  {
    // An empty variable still counts as set: the result is the default /sys, not the path in the
    // settings file.
    ScopedEnv env("FERRO_SYSFSROOT", "");
    EXPECT_EQ(ConfiguredSysfsRoot(), "/sys");
  }
}

// A null record must be accepted without a crash. The other entry returns true for null and for
// real pointers alike, and the distinct values 7 and 9 would reveal a write or a swap.
TEST(Exports, NullRecordAndTheEntryThatDoesNothing) {
  ListQxDevice(nullptr);
  EXPECT_TRUE(Check_Vortel_UFD(nullptr, nullptr, false));
  unsigned char a = 7, b = 9;
  EXPECT_TRUE(Check_Vortel_UFD(&a, &b, true));
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 9);
}

}  // namespace
}  // namespace tarnel
