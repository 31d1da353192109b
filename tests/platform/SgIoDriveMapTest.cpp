// The SG_IO transport keeps what it found for each drive number while no device
// change is reported. Drives pulled, plugged and swapped on a fixture tree between
// commands, with and without a report: every open reaches the disk that a
// transport keeping nothing reaches, or fails as it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "SysfsFixture.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/SgIoTransport.h"

namespace {

namespace fs = std::filesystem;
using sysfsfixture::SysfsTree;
using sysfsfixture::UsbBridgePort;

class SgIoDriveMapTest : public ::testing::Test {
 protected:
  SgIoDriveMapTest() {
    tree.Add({.name = "nvme0n1", .parent = "pci0000:00/nvme/nvme0"});
    for (int i = 0; i < 3; ++i) Plug(std::string("sd") + static_cast<char>('a' + i), i + 1, "sg" + std::to_string(i));
  }

  void Plug(const std::string& name, int port, const std::string& sg) {
    tree.Add({.name = name, .parent = UsbBridgePort(port, 10 + port), .sg = sg});
  }
  // What the kernel takes away with a disk: its unit folder, its links and its node.
  void Pull(const std::string& name, const std::string& sg) {
    const fs::path unit = fs::canonical(tree.sys() + "/block/" + name + "/device");
    fs::remove_all(unit);
    for (const std::string& link : {"/block/" + name, "/class/block/" + name, "/class/scsi_generic/" + sg})
      fs::remove(tree.sys() + link);
    fs::remove(tree.dev() + "/" + sg);
  }

  // Opens drive `number` through the transport that keeps its findings and through
  // one that keeps nothing: same outcome, same disk.
  void ExpectSameAsFresh(int number, const std::string& when) {
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
    uint32_t keptError = 0, freshError = 0;
    auto kept = keeping.Open(path, keptError);
    auto fresh = plain.Open(path, freshError);
    ASSERT_EQ(kept != nullptr, fresh != nullptr) << when << ", drive " << number;
    EXPECT_EQ(keptError, freshError) << when << ", drive " << number;
    if (!fresh) return;
    plat::DiskIdentity keptIdentity, freshIdentity;
    ASSERT_TRUE(kept->Identity(keptIdentity));
    ASSERT_TRUE(fresh->Identity(freshIdentity));
    EXPECT_EQ(keptIdentity, freshIdentity) << when << ", drive " << number;
  }
  void ExpectAllSameAsFresh(const std::string& when) {
    for (int number = 0; number <= 4; ++number) ExpectSameAsFresh(number, when);
  }

  SysfsTree tree;
  sysfsfixture::ScopedGuardFacts guard{""};
  std::shared_ptr<plat::InjectedDeviceChangeSource> changes = std::make_shared<plat::InjectedDeviceChangeSource>();
  plat::SgIoTransport keeping{plat::SgIoOptions{tree.sys(), tree.dev(), changes}};
  plat::SgIoTransport plain{plat::SgIoOptions{tree.sys(), tree.dev()}};
};

TEST_F(SgIoDriveMapTest, PulledPluggedAndSwappedDrivesAreFoundAsAFreshLookupFindsThem) {
  ExpectAllSameAsFresh("first opens");
  ExpectAllSameAsFresh("kept drives");

  Pull("sda", "sg0");  // no report yet: drive 1 is now sdb, 2 is sdc
  ExpectAllSameAsFresh("sda pulled, not reported");
  changes->Raise(plat::DeviceChange::Removal, "");
  ExpectAllSameAsFresh("sda pulled, reported");

  // Another disk on another port under the pulled disk's names: every name in sysfs
  // is as it was when the drives were last kept.
  Pull("sdb", "sg1");
  Plug("sdb", 7, "sg1");
  ExpectAllSameAsFresh("sdb swapped for a disk on port 7, not reported");

  Pull("sdc", "sg2");
  ExpectAllSameAsFresh("sdc pulled, not reported");
  Plug("sda", 5, "sg0");  // sorts first again: every number moves
  ExpectAllSameAsFresh("sda plugged on port 5, not reported");
  changes->Raise(plat::DeviceChange::Arrival, "");
  ExpectAllSameAsFresh("reported");
}

TEST_F(SgIoDriveMapTest, AKeptDriveWhoseNodeIsGoneFailsAsAFreshOpenFails) {
  ExpectAllSameAsFresh("first opens");
  fs::remove(tree.dev() + "/sg1");
  ExpectAllSameAsFresh("sdb's node removed");
  fs::create_symlink("/dev/zero", tree.dev() + "/sg1");  // not the device sysfs names
  ExpectAllSameAsFresh("sdb's node replaced");
}

}  // namespace
