// The sysfs topology source on fixture trees, and the exported entry on top of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "devenum/MassStorage.h"
#include "devenum/PortTable.h"
#include "devenum/SysfsFixture.h"
#include "devenum/SysfsTopology.h"
#include "devenum/TarnelExports.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

using testing::SysfsFixture;
using testsupport::ScopedCurrentDir;
using testsupport::ScopedEnv;
using testsupport::TempDir;


// usb1: port 1 usb-storage disk; port 2 a hub with a UAS disk, an empty port, a
// nested hub (with a usb-storage bridge that has no disk) and a hub whose port
// count cannot be read; port 3 empty; port 4 a keyboard.
// usb2: a usb-storage disk on port 2. usb3: one empty port. usb10: no port count.
class SysfsTree : public ::testing::Test {
 protected:
  SysfsTree() : sysfs_(dir_.path() + "/sys") {
    const std::string usb1 = sysfs_.RootHub(1, 4);
    sdb_ = sysfs_.Disk(sysfs_.Interface(sysfs_.Device(usb1, "1-1"), "1-1:1.0", "08", "usb-storage"), 3, "sdb");
    const std::string hub = sysfs_.Hub(usb1, "1-2", 4);
    sysfs_.Interface(hub, "1-2:1.0", "09", "hub");
    sdc_ = sysfs_.Disk(sysfs_.Interface(sysfs_.Device(hub, "1-2.1"), "1-2.1:1.0", "08", "uas"), 4, "sdc");
    const std::string nested = sysfs_.Hub(hub, "1-2.3", 2);
    sysfs_.Interface(sysfs_.Device(nested, "1-2.3.2"), "1-2.3.2:1.0", "08", "usb-storage");
    sysfs_.Hub(hub, "1-2.4", std::nullopt);
    sysfs_.Interface(sysfs_.Device(usb1, "1-4"), "1-4:1.0", "03", "usbhid");

    const std::string usb2 = sysfs_.RootHub(2, 2);
    sdd_ = sysfs_.Disk(sysfs_.Interface(sysfs_.Device(usb2, "2-2"), "2-2:1.0", "08", "usb-storage"), 5, "sdd");
    sysfs_.RootHub(3, 1);
    sysfs_.RootHub(10, std::nullopt);
  }

  std::string Link(const std::string& blockFolder) const { return DiskLink(blockFolder); }

  TempDir dir_;
  SysfsFixture sysfs_;
  std::string sdb_, sdc_, sdd_;
};

TEST_F(SysfsTree, TopologyModel) {
  const UsbTopology topology = ReadSysfsTopology(sysfs_.root());
  ASSERT_EQ(topology.rootHubs.size(), 4u);
  EXPECT_EQ(topology.rootHubs[0].instanceId, "usb1");
  EXPECT_EQ(topology.rootHubs[1].instanceId, "usb2");
  EXPECT_EQ(topology.rootHubs[2].instanceId, "usb3");
  EXPECT_EQ(topology.rootHubs[3].instanceId, "usb10");
  EXPECT_FALSE(topology.rootHubs[3].hub.portCount.has_value());
  EXPECT_EQ(topology.rootHubs[0].hub.path, sysfs_.root() + "/devices/pci0000:00/0000:00:14.1/usb1");

  const UsbHub& usb1 = topology.rootHubs[0].hub;
  ASSERT_EQ(usb1.ports.size(), 4u);
  EXPECT_EQ(usb1.ports[0].status, kDeviceConnected);
  EXPECT_EQ(usb1.ports[0].deviceId, "1-1");
  EXPECT_EQ(usb1.ports[0].interfaceId, "1-1:1.0");
  EXPECT_EQ(usb1.ports[0].description, "USB Mass Storage Device");
  EXPECT_EQ(usb1.ports[0].diskId, "sdb");
  EXPECT_EQ(usb1.ports[0].link, sdb_ + "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
  EXPECT_EQ(usb1.ports[2].status, kNoDeviceConnected);
  EXPECT_EQ(usb1.ports[3].description, "usbhid");
  EXPECT_EQ(usb1.ports[3].link, "");

  ASSERT_TRUE(usb1.ports[1].hub);
  const UsbHub& hub = *usb1.ports[1].hub;
  EXPECT_EQ(hub.portCount, 4u);
  EXPECT_EQ(hub.ports[0].description, "USB Attached SCSI (UAS) Mass Storage Device");
  EXPECT_EQ(hub.ports[0].link, Link(sdc_));
  ASSERT_TRUE(hub.ports[2].hub);
  EXPECT_EQ(hub.ports[2].hub->ports[1].description, "USB Mass Storage Device");
  EXPECT_EQ(hub.ports[2].hub->ports[1].link, "");
  ASSERT_TRUE(hub.ports[3].hub);
  EXPECT_FALSE(hub.ports[3].hub->portCount.has_value());
}

TEST_F(SysfsTree, ListQxDeviceFillsRecordAndLogs) {
  ScopedEnv root("FERRO_SYSFSROOT", sysfs_.root() + "/");
  ScopedCurrentDir cwd(dir_.path());
  std::filesystem::create_directories(dir_.file("Configuration/System"));
  auto record = std::make_unique<ROOT_Device>();
  std::memset(record.get(), 0xCD, sizeof(ROOT_Device));
  record->logEnabled = 1;
  ListQxDevice(record.get());

  EXPECT_EQ(record->portCount, 13u);
  EXPECT_EQ(record->mapCount, 10u);
  EXPECT_EQ(record->diskCount, 3u);
  EXPECT_EQ(record->logEnabled, 0);
  EXPECT_EQ(dir_.read("Configuration/System/pSlRootDevInfo.log"),
            "11=" + Link(sdb_) + "\r\n"
            "12=IsHubExists\r\n"
            "1201=" + Link(sdc_) + "\r\n"
            "1202=NULL\r\n"
            "1203=IsHubExists\r\n"
            "120301=NULL\r\n"
            "120302=NULL\r\n"
            "1204=IsHubExists\r\n"
            "13=NULL\r\n"
            "14=NULL\r\n"
            "21=NULL\r\n"
            "22=" + Link(sdd_) + "\r\n"
            "31=NULL\r\n");
  EXPECT_EQ(dir_.read("Configuration/System/pSlMapping.log"),
            "11=" + Link(sdb_) + "\r\n"
            "1201=" + Link(sdc_) + "\r\n"
            "1202=NULL\r\n"
            "120301=NULL\r\n"
            "120302=NULL\r\n"
            "13=NULL\r\n"
            "14=NULL\r\n"
            "21=NULL\r\n"
            "22=" + Link(sdd_) + "\r\n"
            "31=NULL\r\n");
  EXPECT_EQ(record->ports[6].massStorage, 1);  // the bridge without a disk
  EXPECT_STREQ(record->ports[6].link, "");
  EXPECT_STREQ(record->map[1].name, "1201");
  EXPECT_EQ(std::string(record->map[1].link), Link(sdc_));
}

TEST_F(SysfsTree, TheFirstBlockDeviceBelowTheInterfaceIsTheDisk) {
  const std::string usb3 = sysfs_.root() + "/devices/pci0000:00/0000:00:14.3/usb3";
  const std::string reader = sysfs_.Interface(sysfs_.Device(usb3, "3-1"), "3-1:1.0", "08", "usb-storage");
  sysfs_.Disk(reader, 6, "sdf", 1);
  const std::string first = sysfs_.Disk(reader, 6, "sde", 0);
  const UsbTopology topology = ReadSysfsTopology(sysfs_.root());
  EXPECT_EQ(topology.rootHubs[2].hub.ports[0].link, Link(first));
  EXPECT_EQ(topology.rootHubs[2].hub.ports[0].diskId, "sde");
}

TEST_F(SysfsTree, OtherDriversOnAStorageInterfaceAreNotMassStorage) {
  const std::string usb3 = sysfs_.root() + "/devices/pci0000:00/0000:00:14.3/usb3";
  sysfs_.Disk(sysfs_.Interface(sysfs_.Device(usb3, "3-1"), "3-1:1.0", "08", "ums-realtek"), 6, "sde");
  const UsbTopology topology = ReadSysfsTopology(sysfs_.root());
  EXPECT_EQ(topology.rootHubs[2].hub.ports[0].description, "ums-realtek");
  EXPECT_FALSE(IsMassStorageDescription(topology.rootHubs[2].hub.ports[0].description));
}

TEST(SysfsTopology, MissingOrEmptyRootGivesNoRootHubs) {
  TempDir dir;
  EXPECT_TRUE(ReadSysfsTopology(dir.path() + "/absent").rootHubs.empty());
  EXPECT_TRUE(ReadSysfsTopology(dir.path()).rootHubs.empty());
}

TEST(SysfsTopology, ConfiguredRootFromTheEnvironmentThenThePlatformSettingsFile) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  {
    ScopedEnv env("FERRO_SYSFSROOT", std::nullopt);
    EXPECT_EQ(ConfiguredSysfsRoot(), "/sys");
    dir.write("Ferrodan-Platform.ini", "[Other]\r\nSysfsRoot=/no\r\n[ platform ]\r\n sysfsroot = \"/srv/line/sys/\" \r\n");
    EXPECT_EQ(ConfiguredSysfsRoot(), "/srv/line/sys");
  }
  {
    ScopedEnv env("FERRO_SYSFSROOT", "/srv/other//");
    EXPECT_EQ(ConfiguredSysfsRoot(), "/srv/other");
  }
  {
    ScopedEnv env("FERRO_SYSFSROOT", "");
    EXPECT_EQ(ConfiguredSysfsRoot(), "/sys");
  }
}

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
