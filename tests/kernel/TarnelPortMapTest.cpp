// Tarnel's port map on a real kernel: every USB disk of the rig's layout must sit
// on the port QEMU was told to put it on (root and hub ports of the xHCI
// controller's USB 2 and USB 3 root hubs and of the EHCI controller), name its
// own block device and generic node, and move with the device when it is
// unplugged and plugged into another port.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devenum/RootDevice.h"
#include "devenum/TarnelExports.h"
#include "kernel/RigGuest.h"
#include "platform/DiskLink.h"
#include "platform/SysfsDisk.h"

namespace {

namespace fs = std::filesystem;

// Where the layout's USB disks must be found. The xHCI controller's USB 2 root
// hub is bus 1: its port 1 carries QEMU's 8-port full-speed hub. Its USB 3 root
// hub is bus 2: QEMU attaches a disk plugged into its root port N at super speed,
// to port N of that hub. EHCI is bus 3.
const std::map<std::string, std::string> kCodeOfSerial = {
    {"RIGXHUB12", "1102"}, {"RIGXROOT2", "22"}, {"RIGXSS4", "24"},   {"RIGEROOT1", "31"},
    {"RIGSYS", "1103"},    {"RIGSWAP", "1104"}, {"RIGTOOL", "1105"}, {"RIGSLOT", "1106"},
};

std::unique_ptr<ROOT_Device> ListPorts() {
  auto record = std::make_unique<ROOT_Device>();
  ListQxDevice(record.get());
  return record;
}

const ROOT_PortEntry* PortNamed(const ROOT_Device& record, const std::string& code) {
  for (uint32_t i = 0; i < record.portCount && i < kRootMaxPorts; ++i)
    if (code == record.ports[i].name) return &record.ports[i];
  return nullptr;
}

std::string MapLinkOf(const ROOT_Device& record, const std::string& code) {
  for (uint32_t i = 0; i < record.mapCount && i < kRootMaxPorts; ++i)
    if (code == record.map[i].name) return record.map[i].link;
  return {};
}

std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The port `code` carries disk `disk`, its link names that disk's block folder,
// the mapping says the same, and the generic node sysfs gives for it is the
// character device in /dev.
void ExpectDiskOnPort(const ROOT_Device& record, const std::string& code, const std::string& disk) {
  SCOPED_TRACE("port " + code + ", disk " + disk);
  ASSERT_FALSE(disk.empty());
  const ROOT_PortEntry* port = PortNamed(record, code);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->massStorage, 1);
  EXPECT_EQ(port->isHub, 0);
  const std::string link = port->link;
  EXPECT_EQ(plat::DiskLinkDiskName(link), disk);
  const std::string block = plat::DiskLinkBlockPath(link);
  std::error_code ec;
  EXPECT_EQ(fs::canonical(block, ec), fs::canonical("/sys/block/" + disk, ec));
  EXPECT_EQ(MapLinkOf(record, code), link);

  const std::string sg = plat::ScsiGenericNameOf(block);
  ASSERT_FALSE(sg.empty());
  struct stat node {};
  ASSERT_EQ(::stat(("/dev/" + sg).c_str(), &node), 0);
  EXPECT_TRUE(S_ISCHR(node.st_mode));
  EXPECT_EQ(std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev)),
            ReadLine("/sys/class/scsi_generic/" + sg + "/dev"));
}

void ExpectNoDiskOnPort(const ROOT_Device& record, const std::string& code) {
  SCOPED_TRACE("port " + code);
  const ROOT_PortEntry* port = PortNamed(record, code);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->massStorage, 0);
  EXPECT_STREQ(port->link, "");
}

bool LinkNamesDisk(const ROOT_Device& record, const std::string& disk) {
  for (uint32_t i = 0; i < record.portCount && i < kRootMaxPorts; ++i)
    if (plat::DiskLinkDiskName(record.ports[i].link) == disk) return true;
  for (uint32_t i = 0; i < record.mapCount && i < kRootMaxPorts; ++i)
    if (plat::DiskLinkDiskName(record.map[i].link) == disk) return true;
  return false;
}

TEST(KernelTarnelPortMap, EveryUsbDiskSitsOnThePortQemuGaveIt) {
  RIG_REQUIRE_GUEST();
  const auto record = ListPorts();

  // The root-device list: every port of the three root hubs and of the hub, in
  // walk order.
  std::vector<std::string> names;
  for (uint32_t i = 0; i < record->portCount && i < kRootMaxPorts; ++i) names.push_back(record->ports[i].name);
  const std::vector<std::string> expected = {"11",   "1101", "1102", "1103", "1104", "1105", "1106", "1107",
                                             "1108", "12",   "13",   "14",   "21",   "22",   "23",   "24",
                                             "31",   "32",   "33",   "34",   "35",   "36"};
  EXPECT_EQ(names, expected);
  const ROOT_PortEntry* hub = PortNamed(*record, "11");
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->isHub, 1);

  for (const auto& [serial, code] : kCodeOfSerial) ExpectDiskOnPort(*record, code, rig::DiskNameOfSerial(serial));
  for (const char* code : {"1101", "1107", "1108", "12", "13", "14", "21", "23", "32"})
    ExpectNoDiskOnPort(*record, code);
  EXPECT_EQ(record->diskCount, kCodeOfSerial.size());

  // The SATA disk is on no USB port.
  const std::string sata = rig::DiskNameOfSerial("RIGSATA0001");
  ASSERT_FALSE(sata.empty());
  EXPECT_FALSE(LinkNamesDisk(*record, sata));
}

TEST(KernelTarnelPortMap, AnUnpluggedDiskLeavesItsPortAndIsFoundOnTheNewOne) {
  RIG_REQUIRE_GUEST();
  const std::string before = rig::DiskNameOfSerial("RIGXROOT2");
  ASSERT_FALSE(before.empty());

  ASSERT_NE(rig::Qmp(R"({"execute":"device_del","arguments":{"id":"xroot2"}})").find("return"), std::string::npos);
  ASSERT_TRUE(rig::WaitUntil([] { return rig::DiskNameOfSerial("RIGXROOT2").empty(); }, std::chrono::seconds(30)));
  {
    const auto record = ListPorts();
    ExpectNoDiskOnPort(*record, "22");
    EXPECT_FALSE(LinkNamesDisk(*record, before));
    EXPECT_EQ(record->diskCount, kCodeOfSerial.size() - 1);
  }

  // The same image, now on root port 3.
  const std::string image = rig::HostRunFolder() + "/xroot2.img";
  ASSERT_NE(rig::Qmp(R"({"execute":"blockdev-add","arguments":{"driver":"raw","node-name":"xroot2b",)"
                     R"("file":{"driver":"file","filename":")" +
                     image + R"("}}})")
                .find("return"),
            std::string::npos);
  ASSERT_NE(rig::Qmp(R"({"execute":"device_add","arguments":{"driver":"usb-storage","id":"xroot2b",)"
                     R"("bus":"xhci.0","port":"3","drive":"xroot2b","serial":"RIGXROOT2"}})")
                .find("return"),
            std::string::npos);
  ASSERT_TRUE(rig::WaitUntil([] { return !rig::DiskNameOfSerial("RIGXROOT2").empty(); }, std::chrono::seconds(60)));
  const auto record = ListPorts();
  ExpectDiskOnPort(*record, "23", rig::DiskNameOfSerial("RIGXROOT2"));
  ExpectNoDiskOnPort(*record, "22");
  EXPECT_EQ(record->diskCount, kCodeOfSerial.size());
}

}  // namespace
