// Drive numbers ("\\.\PhysicalDriveN") against fixture sysfs trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SysfsFixture.h"
#include "platform/Debug.h"
#include "platform/DriveNumbering.h"
#include "support/TempDir.h"

namespace {

using sysfsfixture::DiskSpec;
using sysfsfixture::SysfsTree;

std::vector<std::string> Names(const std::vector<plat::SystemDisk>& disks) {
  std::vector<std::string> names;
  for (const auto& d : disks) names.push_back(d.name);
  return names;
}

// A line PC: its own NVMe and virtio disks, tester boards as SCSI disks, and the
// usual virtual devices, added in a shuffled order.
void FillLinePc(SysfsTree& tree) {
  // The sg names follow the letters, and the adding order does not, so a listing that kept the
  // adding order would fail the order test.
  tree.Add({.name = "sdb", .sg = "sg1"});
  tree.Add({.name = "loop0", .hasDevice = false});
  // Plain text order would put nvme10n1 before nvme1n1, as '0' sorts before 'n'. The expected list
  // has 0, 1, 10.
  tree.Add({.name = "nvme10n1", .parent = "pci0000:00/0000:00:1d.0/nvme/nvme10"});
  // Plain text order would put sdaa right after sda. The expected order has it after sdz, as
  // shorter letter groups come first.
  tree.Add({.name = "sdaa", .sg = "sg26"});
  tree.Add({.name = "vda", .parent = "pci0000:00/0000:00:05.0/virtio2"});
  tree.Add({.name = "sda", .sg = "sg0"});
  tree.Add({.name = "nvme1n1", .parent = "pci0000:00/0000:00:1c.0/nvme/nvme1"});
  // Has a device and an sg name like the sd disks, yet gets no drive number.
  tree.Add({.name = "sr0", .sg = "sg30"});
  tree.Add({.name = "dm-0", .hasDevice = false});
  tree.Add({.name = "sdz", .sg = "sg25"});
  tree.Add({.name = "nvme0n1", .parent = "pci0000:00/0000:00:1b.0/nvme/nvme0"});
  tree.Add({.name = "mmcblk0", .parent = "platform/mmc0/mmc0:0001"});
  // This one and the rpmb entry share the parent of mmcblk0, so the name alone tells them from the
  // disk that gets a number.
  tree.Add({.name = "mmcblk0boot0", .parent = "platform/mmc0/mmc0:0001"});
  tree.Add({.name = "mmcblk0rpmb", .parent = "platform/mmc0/mmc0:0001"});
  tree.Add({.name = "zram0", .hasDevice = false});
}

TEST(DriveNumberingTest, OwnDisksFirstInNaturalOrderThenScsiDisksInLetterOrder) {
  SysfsTree tree;
  FillLinePc(tree);
  EXPECT_EQ(
      Names(plat::ListSystemDisks(tree.sys())),
      (std::vector<std::string>{"mmcblk0", "nvme0n1", "nvme1n1", "nvme10n1", "vda", "sda", "sdb", "sdz", "sdaa"}));
  auto disks = plat::ListSystemDisks(tree.sys());
  // Index 4 is vda, the last of the PC's own disks, and index 5 is sda, the first SCSI disk.
  EXPECT_FALSE(disks[4].scsi);
  EXPECT_TRUE(disks[5].scsi);
}

TEST(DriveNumberingTest, NumbersAndDisksMapBothWays) {
  SysfsTree tree;
  FillLinePc(tree);
  const auto disks = plat::ListSystemDisks(tree.sys());
  // A drive number is the disk's index in the list, so each lookup must undo the other for all
  // nine disks.
  for (size_t n = 0; n < disks.size(); ++n) {
    EXPECT_EQ(plat::DiskOfDriveNumber(tree.sys(), static_cast<int>(n)), disks[n].name);
    EXPECT_EQ(plat::DriveNumberOfDisk(tree.sys(), disks[n].name), static_cast<int>(n));
  }
  // Nine disks have the numbers 0 to 8, so 9 is the first one past the end. It gives an empty
  // name, as -1 does.
  EXPECT_EQ(plat::DiskOfDriveNumber(tree.sys(), static_cast<int>(disks.size())), "");
  EXPECT_EQ(plat::DiskOfDriveNumber(tree.sys(), -1), "");
  // The first six are in the tree but are left out of the numbering; sdq is not there at all. Both
  // cases answer -1.
  for (const char* left : {"loop0", "sr0", "dm-0", "zram0", "mmcblk0boot0", "mmcblk0rpmb", "sdq"})
    EXPECT_EQ(plat::DriveNumberOfDisk(tree.sys(), left), -1) << left;
}

TEST(DriveNumberingTest, TypicalLinePcHasTheSystemDiskAtZeroAndTestersFromOne) {
  SysfsTree tree;
  tree.Add({.name = "sdc", .sg = "sg2"});
  tree.Add({.name = "nvme0n1", .parent = "pci0000:00/0000:00:1b.0/nvme/nvme0"});
  tree.Add({.name = "sda", .sg = "sg0"});
  tree.Add({.name = "sdb", .sg = "sg1"});
  // The NVMe disk takes 0 and the SCSI disks follow as sda 1, sdb 2, sdc 3, although sdc was added
  // first.
  EXPECT_EQ(plat::DiskOfDriveNumber(tree.sys(), 0), "nvme0n1");
  EXPECT_EQ(plat::DiskOfDriveNumber(tree.sys(), 1), "sda");
  EXPECT_EQ(plat::DiskOfDriveNumber(tree.sys(), 3), "sdc");
}

TEST(DriveNumberingTest, MissingSysfsGivesNoDisks) {
  EXPECT_TRUE(plat::ListSystemDisks("/nonexistent-sysfs-root").empty());
  EXPECT_EQ(plat::DriveNumberOfDisk("/nonexistent-sysfs-root", "sda"), -1);
}

// Every PC has a disk of its own, so a root without block devices is a wrong
// setting (a missing folder, the folder above "sys"): the debug output names it.
TEST(DriveNumberingTest, ARootWithoutBlockDevicesSaysSoOnTheDebugOutput) {
  testsupport::TempDir dir;
  SysfsTree tree;
  plat::SetDebugTarget(plat::DebugTarget::File, dir.file("debug.log"));
  // The tree has no disks yet, so its root is the third one without block devices.
  for (const std::string& root : {dir.path() + "/absent", dir.path(), tree.sys()}) {
    EXPECT_TRUE(plat::ListSystemDisks(root).empty()) << root;
  }
  // With one disk the same root must stay silent. The exact comparison of the log below would show
  // a fourth message.
  tree.Add({.name = "sda", .sg = "sg0"});
  EXPECT_EQ(plat::ListSystemDisks(tree.sys()).size(), 1u);
  plat::ResetDebugTarget();
  EXPECT_EQ(dir.read("debug.log"), "Drive numbering: the sysfs root " + dir.path() +
                                       "/absent holds no block devices\n"
                                       "Drive numbering: the sysfs root " +
                                       dir.path() +
                                       " holds no block devices\n"
                                       "Drive numbering: the sysfs root " +
                                       tree.sys() + " holds no block devices\n");
}

TEST(DriveNumberingTest, PhysicalDrivePathsParseOnlyInTheirOwnForm) {
  struct Case {
    const char* text;
    bool ok;
    int number;
  };
  // The prefix matches in either case, and what follows must be digits to the end. The ten-digit
  // number is refused although it would fit a 32-bit int, so the refusal is no mere overflow
  // check.
  const Case cases[] = {
      {"\\\\.\\PhysicalDrive0", true, 0},
      {"\\\\.\\PhysicalDrive17", true, 17},
      {"\\\\.\\physicaldrive3", true, 3},
      {"\\\\.\\PHYSICALDRIVE24", true, 24},
      {"\\\\.\\PhysicalDrive", false, 0},
      {"\\\\.\\PhysicalDrive1a", false, 0},
      {"\\\\.\\PhysicalDrive-1", false, 0},
      {"PhysicalDrive1", false, 0},
      {"\\\\.\\C:", false, 0},
      {"\\\\.\\PhysicalDrive1234567890", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -7, so a parse that reports success without setting the number fails. After
    // a refusal the number is not checked.
    int number = -7;
    EXPECT_EQ(plat::ParsePhysicalDrivePath(c.text, number), c.ok) << c.text;
    if (c.ok) { EXPECT_EQ(number, c.number) << c.text; }
  }
  int number = 0;
  // The path built for a number must parse back to it.
  ASSERT_TRUE(plat::ParsePhysicalDrivePath(plat::PhysicalDrivePath(12), number));
  EXPECT_EQ(number, 12);
  EXPECT_EQ(plat::PhysicalDrivePath(12), "\\\\.\\PhysicalDrive12");
}

}  // namespace
