// Disk links: formed from the sysfs tree, parsed back, and told apart from other texts.
#include <gtest/gtest.h>

#include <string>

#include "SysfsFixture.h"
#include "platform/DiskLink.h"

namespace {

// Ends each link. DiskLinkForDisk writes it in lower case, while parsing also takes it in upper
// case.
const std::string kMarker = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

TEST(DiskLinkTest, LinkOfADiskIsItsBlockPathBelowTheRootAsGivenPlusTheMarker) {
  sysfsfixture::SysfsTree tree;
  // The parent has several levels with colons and dots, so the link must carry the disk's full
  // device path, not a short form such as /sys/block/sdb.
  tree.Add(
      {.name = "sdb", .parent = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host7/target7:0:0/7:0:0:0", .sg = "sg1"});
  const std::string link = plat::DiskLinkForDisk(tree.sys(), "sdb");
  EXPECT_EQ(link, tree.sys() + "/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host7/target7:0:0/7:0:0:0/block/sdb" +
                      kMarker);
  // A root given with a trailing slash spells the same link.
  EXPECT_EQ(plat::DiskLinkForDisk(tree.sys() + "/", "sdb"), link);
  EXPECT_GT(link.size(), 10u);
  EXPECT_EQ(plat::DiskLinkBlockPath(link), link.substr(0, link.size() - kMarker.size()));
  EXPECT_EQ(plat::DiskLinkDiskName(link), "sdb");
  EXPECT_TRUE(plat::IsDiskLink(link));
}

TEST(DiskLinkTest, UnknownDisksAndBadNamesGiveNoLink) {
  sysfsfixture::SysfsTree tree;
  // sdq is not in the tree, the second name is empty and the third has a path step in it. All
  // three give an empty text instead of a link.
  EXPECT_EQ(plat::DiskLinkForDisk(tree.sys(), "sdq"), "");
  EXPECT_EQ(plat::DiskLinkForDisk(tree.sys(), ""), "");
  EXPECT_EQ(plat::DiskLinkForDisk(tree.sys(), "../block"), "");
}

TEST(DiskLinkTest, OnlyAbsolutePathsWithTheMarkerAreLinks) {
  struct Case {
    std::string text;
    std::string blockPath;
  };
  // The marker must close the text and follow an absolute path: a lone marker, a path without one,
  // a backslash path and one extra character after the marker all give an empty block path.
  const Case cases[] = {
      {"/sys/devices/x/block/sdb" + kMarker, "/sys/devices/x/block/sdb"},
      {"/sys/devices/x/block/sdb#{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}", "/sys/devices/x/block/sdb"},
      {"NULL", ""},
      {"", ""},
      {kMarker, ""},
      {"/sys/devices/x/block/sdb", ""},
      {"\\\\?\\usbstor#disk&ven_x#1&0" + kMarker, ""},
      {"/sys/devices/x/block/sdb" + kMarker + "x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::DiskLinkBlockPath(c.text), c.blockPath) << c.text;
    EXPECT_EQ(plat::IsDiskLink(c.text), !c.blockPath.empty()) << c.text;
  }
  // The trailing slash is dropped before the marker is added, so both spellings of a folder give
  // one link.
  EXPECT_EQ(plat::MakeDiskLink("/sys/devices/x/block/sdc/"), "/sys/devices/x/block/sdc" + kMarker);
}

}  // namespace
