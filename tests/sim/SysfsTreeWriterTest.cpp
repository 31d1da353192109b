// The simulated USB tree: the device-enumeration library, loaded through the
// device-library holder, runs unchanged on it and reports the writer's links.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "device/DeviceLibrary.h"
#include "platform/DiskLink.h"
#include "platform/SysfsDisk.h"
#include "sim/TarnelSysfsFixture.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace sysfstree {
namespace {

namespace fs = std::filesystem;

// Root hub usb1 with one port, an 8-port hub on it and a bridge with a drive on
// every hub port: slot n on hub port n, disk sd(b+n-1), SCSI host n + 1. (Empty
// root ports after the hub would add "NULL" entries after the eight.)
SysfsTree EightSlotLine() {
  std::vector<UsbNode> slots;
  for (int n = 1; n <= 8; ++n) {
    slots.push_back(Bridge(n % 2 ? BridgeKind::Uas : BridgeKind::UsbStorage, std::string("sd") + char('a' + n),
                           "sg" + std::to_string(n), n + 1));
  }
  UsbRootHub root;
  root.bus = 1;
  root.ports = 1;
  root.children = {Hub(8, slots)};
  return {{root}, {}};
}

class SimulatedUsbTree : public simtest::TarnelSysfsFixture {
 protected:
  SimulatedUsbTree() : writer_(dir_.file("sys")) {}

  // ListQxDevice through the holder, as the pages call it.
  std::unique_ptr<ROOT_Device> List() {
    auto record = std::make_unique<ROOT_Device>();
    std::memset(record.get(), 0, sizeof(ROOT_Device));
    record->logEnabled = 1;
    CDeviceLibrary* holder = AcquireDeviceLibrary();
    EXPECT_NE(holder, nullptr);
    if (holder && holder->gLib_ListQxDevice) holder->gLib_ListQxDevice(record.get());
    return record;
  }

  SysfsTreeWriter writer_;
};

TEST_F(SimulatedUsbTree, TheLibraryMapsTheEightSlotsToTheWrittenDisks) {
  const std::vector<WrittenDisk> disks = writer_.Write(EightSlotLine());
  ASSERT_EQ(disks.size(), 8u);
  EXPECT_EQ(disks[0].blockPath, dir_.file("sys") +
                                    "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.1/1-1.1:1.0/host2/target2:0:0/"
                                    "2:0:0:0/block/sdb");
  EXPECT_EQ(disks[0].usbDevice, "1-1.1");

  const auto record = List();
  EXPECT_EQ(messages_->Count(), 0u);
  EXPECT_EQ(record->portCount, 9u);  // the root port and the 8 hub ports
  ASSERT_EQ(record->mapCount, 8u);
  EXPECT_EQ(record->diskCount, 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(std::string(record->map[i].name), "110" + std::to_string(i + 1));
    EXPECT_EQ(std::string(record->map[i].link), disks[i].link);
    EXPECT_EQ(disks[i].link, plat::DiskLinkForDisk(dir_.file("sys"), disks[i].disk));
    EXPECT_EQ(plat::ScsiGenericNameOf(plat::DiskLinkBlockPath(disks[i].link)), disks[i].sg);
  }
  EXPECT_EQ(plat::DiskSizeBytesOf(disks[0].blockPath), 2048 * 512);
}

TEST_F(SimulatedUsbTree, APulledDriveLeavesItsPortAndComesBack) {
  SysfsTree line = EightSlotLine();
  const std::vector<WrittenDisk> all = writer_.Write(line);
  const UsbNode third = line.rootHubs[0].children[0].children[2];
  line.rootHubs[0].children[0].children[2] = UsbNode{};
  EXPECT_EQ(writer_.Write(line).size(), 7u);
  EXPECT_FALSE(fs::exists(all[2].blockPath));
  EXPECT_FALSE(fs::exists(dir_.file("sys/block/sdd")));

  auto record = List();
  ASSERT_EQ(record->mapCount, 8u);
  EXPECT_EQ(record->diskCount, 7u);
  EXPECT_STREQ(record->map[2].name, "1103");
  EXPECT_STREQ(record->map[2].link, "NULL");

  line.rootHubs[0].children[0].children[2] = third;
  EXPECT_EQ(writer_.Write(line).size(), 8u);
  record = List();
  EXPECT_EQ(record->diskCount, 8u);
  EXPECT_EQ(std::string(record->map[2].link), all[2].link);
}

TEST_F(SimulatedUsbTree, TesterBoardsBridgesWithoutDiskAndUnreadableHubs) {
  UsbNode unreadable = Hub(4, {Bridge(BridgeKind::UsbStorage, "sdz", "sg9")});
  unreadable.portCountReadable = false;
  UsbRootHub first;
  first.bus = 1;
  first.ports = 3;
  first.children = {Bridge(BridgeKind::TesterBoard, "sdb", "sg1"), Bridge(BridgeKind::Uas, ""), unreadable};
  UsbRootHub second;
  second.bus = 2;
  second.ports = 2;
  second.children = {UsbNode{}, Bridge(BridgeKind::TesterBoard, "sdc")};
  const std::vector<WrittenDisk> disks = writer_.Write({{first, second}, {}});
  ASSERT_EQ(disks.size(), 3u);  // sdz is written but sits below a hub nobody can walk
  EXPECT_EQ(disks[1].disk, "sdz");
  EXPECT_EQ(disks[2].sg, "");

  List();
  EXPECT_EQ(dir_.read("Configuration/System/pSlRootDevInfo.log"),
            "11=" + disks[0].link + "\r\n12=NULL\r\n13=IsHubExists\r\n21=NULL\r\n22=" + disks[2].link + "\r\n");
  EXPECT_EQ(dir_.read("Configuration/System/pSlMapping.log"),
            "11=" + disks[0].link + "\r\n12=NULL\r\n21=NULL\r\n22=" + disks[2].link + "\r\n");
}

TEST_F(SimulatedUsbTree, ClearRemovesWhatTheWriterMade) {
  writer_.Write(EightSlotLine());
  writer_.Clear();
  EXPECT_FALSE(fs::exists(dir_.file("sys/devices/pci0000:00/0000:00:14.0/usb1")));
  EXPECT_TRUE(fs::is_empty(dir_.file("sys/block")));
  EXPECT_TRUE(fs::is_empty(dir_.file("sys/bus/usb/devices")));
  const auto record = List();
  EXPECT_EQ(record->portCount, 0u);
}

}  // namespace
}  // namespace sysfstree
