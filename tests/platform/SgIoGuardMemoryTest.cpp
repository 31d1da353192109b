// The SG_IO transport keeps each disk's guard verdict between opens. A disk that
// becomes the home of a mounted file system or of swap, that a device stacked on
// the PC's own file systems takes in, or that comes to carry a mounted device's
// number, is refused at its very next open, as a transport that keeps nothing
// refuses it; without a watch of the PC's tables nothing is kept. A transport
// with the kernel's gate as well takes a drive's whole open from its last checked
// open while the gate stays; every change below is one the kernel reports at once
// on its own socket, so the gate moves with it, and such a transport must agree
// with the others at every open.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SysfsFixture.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/DiskGuard.h"
#include "platform/DiskGuardWatch.h"
#include "platform/LinuxErrors.h"
#include "platform/SgIoTransport.h"

namespace {

namespace fs = std::filesystem;
using sysfsfixture::SysfsTree;
using sysfsfixture::UsbBridgePort;

// A watch the test signals by hand, as the kernel signals a new mount or swap.
class HandWatch : public plat::IDiskGuardChanges {
 public:
  uint64_t Generation() override {
    std::lock_guard lock(mutex);
    if (std::exchange(signalled, false)) ++generation;
    return generation;
  }
  void Signal(bool on = true) {
    std::lock_guard lock(mutex);
    signalled = on;
  }
  std::mutex mutex;
  bool signalled = true;
  uint64_t generation = 0;
};

class SgIoGuardMemoryTest : public ::testing::Test {
 protected:
  SgIoGuardMemoryTest() {
    tree.Add({.name = "nvme0n1", .parent = "pci0000:00/nvme/nvme0"});
    tree.Add({.name = "sda", .parent = UsbBridgePort(1, 11), .sg = "sg0"});
    tree.Add({.name = "sdb", .parent = UsbBridgePort(2, 12), .sg = "sg1"});
    for (const char* disk : {"sda", "sdb"}) Partition(disk, 1);
    // The PC's root file system is on dm-0, stacked on the NVMe disk.
    tree.Add({.name = "dm-0", .hasDevice = false});
    Stack("dm-0", "nvme0n1", tree.sys() + "/block/nvme0n1");
    gate->Signal();
    mounts = "/dev/dm-0 / ext4 rw 0 0\n";
    previous = plat::SwapDiskGuardFactsSource([this] {
      std::lock_guard lock(factsMutex);
      ++factReads;
      plat::DiskGuardFacts facts;
      facts.mounts = plat::ParseMountTable(mounts);
      facts.swaps = swaps;
      facts.keepPaths = {"/", "/home/line/Ferrodan"};
      return facts;
    });
  }
  ~SgIoGuardMemoryTest() override { plat::SwapDiskGuardFactsSource(previous); }

  // `holder` (a device in <sysfs>/block) takes in `lower` (a disk or partition
  // folder), as device mapper and RAID link them.
  void Stack(const std::string& holder, const std::string& lowerName, const std::string& lowerDir) {
    const std::string holderDir = fs::canonical(tree.sys() + "/block/" + holder).string();
    fs::create_directories(holderDir + "/slaves");
    fs::create_directory_symlink(fs::canonical(lowerDir), holderDir + "/slaves/" + lowerName);
    fs::create_directories(lowerDir + "/holders");
    fs::create_directory_symlink(holderDir, lowerDir + "/holders/" + holder);
    gate->Signal();
  }

  // Returns the partition's folder.
  std::string Partition(const std::string& disk, int number) {
    const std::string part = tree.sys() + "/block/" + disk + "/" + disk + std::to_string(number);
    fs::create_directories(part + "/holders");
    SysfsTree::Write(part + "/partition", std::to_string(number));
    gate->Signal();
    return part;
  }
  // What the kernel takes away with sda: its unit folder and its links.
  void PullSda() {
    fs::remove_all(fs::canonical(tree.sys() + "/block/sda/device"));
    for (const std::string link : {"/block/sda", "/class/block/sda", "/class/scsi_generic/sg0"})
      fs::remove(tree.sys() + link);
    gate->Signal();
  }
  // Device number `id` becomes that of the block device folder `dir`.
  void Number(const std::string& id, const std::string& dir) {
    fs::create_directories(tree.sys() + "/dev/block");
    fs::create_directory_symlink(fs::canonical(dir), tree.sys() + "/dev/block/" + id);
    gate->Signal();
  }
  // udev's report of a device change, to each transport that listens.
  void Report(plat::DeviceChange change) {
    changes->Raise(change, "");
    settlingChanges->Raise(change, "");
  }
  // The mount or swap table changed: the watch and the gate both hear of it.
  void TablesChanged() {
    watch->Signal();
    gate->Signal();
  }

  // Opens the drive through the transports that keep verdicts and whole opens
  // and through one that checks afresh; all must agree, down to the identity of
  // the disk each handle holds. Returns the error (0: opened).
  uint32_t OpenBoth(const std::string& path, const std::string& when) {
    uint32_t keptError = 0, settledError = 0, freshError = 0;
    auto kept = keeping.Open(path, keptError);
    auto settledHandle = settling.Open(path, settledError);
    auto fresh = plain.Open(path, freshError);
    EXPECT_EQ(kept != nullptr, fresh != nullptr) << when << ": " << path;
    EXPECT_EQ(settledHandle != nullptr, fresh != nullptr) << when << ": " << path << ", settled";
    EXPECT_EQ(keptError, freshError) << when << ": " << path;
    EXPECT_EQ(settledError, freshError) << when << ": " << path << ", settled";
    if (settledHandle && fresh) {
      plat::DiskIdentity settledIdentity, freshIdentity;
      settledHandle->Identity(settledIdentity);
      fresh->Identity(freshIdentity);
      EXPECT_EQ(settledIdentity, freshIdentity) << when << ": " << path;
    }
    return keptError;
  }

  SysfsTree tree;
  std::mutex factsMutex;  // the facts below, read by the guard on the opening threads
  std::string mounts;
  std::vector<std::string> swaps;
  int factReads = 0;
  std::function<plat::DiskGuardFacts()> previous;
  std::shared_ptr<plat::InjectedDeviceChangeSource> changes = std::make_shared<plat::InjectedDeviceChangeSource>();
  std::shared_ptr<HandWatch> watch = std::make_shared<HandWatch>();
  std::shared_ptr<HandWatch> gate = std::make_shared<HandWatch>();
  std::shared_ptr<plat::InjectedDeviceChangeSource> settlingChanges =
      std::make_shared<plat::InjectedDeviceChangeSource>();
  plat::SgIoTransport keeping{plat::SgIoOptions{tree.sys(), tree.dev(), changes, watch}};
  plat::SgIoTransport settling{plat::SgIoOptions{tree.sys(), tree.dev(), settlingChanges, watch, gate}};
  plat::SgIoTransport plain{plat::SgIoOptions{tree.sys(), tree.dev()}};
  const std::string drive1 = "\\\\.\\PhysicalDrive1", drive2 = "\\\\.\\PhysicalDrive2";
};

TEST_F(SgIoGuardMemoryTest, AMountOrSwapThatArrivesIsRefusedAtTheNextSignalledOpen) {
  struct Case {
    const char* what;
    std::string mounts;
    std::vector<std::string> swaps;
  };
  const Case cases[] = {
      {"root file system", "/dev/sda1 / ext4 rw 0 0\n", {}},
      {"the tool's folder", "/dev/dm-0 / ext4 rw 0 0\n/dev/sda1 /home ext4 rw 0 0\n", {}},
      {"swap partition", "/dev/dm-0 / ext4 rw 0 0\n", {"/dev/sda1"}},
      {"swap file", "/dev/dm-0 / ext4 rw 0 0\n/dev/sda1 /mnt/spare ext4 rw 0 0\n", {"/mnt/spare/swapfile"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenBoth(drive1, c.what), 0u) << c.what;
    const int reads = factReads;
    EXPECT_EQ(OpenBoth(drive1, c.what), 0u) << c.what;
    EXPECT_EQ(OpenBoth(drive2, c.what), 0u) << c.what;
    EXPECT_EQ(factReads, reads + 2) << c.what << ": only the transport that keeps nothing reads the facts";

    mounts = c.mounts;
    swaps = c.swaps;
    TablesChanged();
    EXPECT_EQ(OpenBoth(drive1, c.what), plat::kErrorAccessDenied) << c.what;
    EXPECT_EQ(OpenBoth(drive1, c.what), plat::kErrorAccessDenied) << c.what << ", kept";
    EXPECT_EQ(OpenBoth(drive2, c.what), 0u) << c.what;

    mounts = "/dev/dm-0 / ext4 rw 0 0\n";
    swaps.clear();
    TablesChanged();
    EXPECT_EQ(OpenBoth(drive1, c.what), 0u) << c.what << ", gone again";
  }
}

TEST_F(SgIoGuardMemoryTest, WithoutAWatchOrADeviceSourceEveryOpenChecksAfresh) {
  plat::SgIoTransport noWatch{plat::SgIoOptions{tree.sys(), tree.dev(), changes}};
  plat::SgIoTransport noDevices{plat::SgIoOptions{tree.sys(), tree.dev(), nullptr, watch}};
  for (plat::SgIoTransport* transport : {&noWatch, &noDevices}) {
    mounts = "/dev/dm-0 / ext4 rw 0 0\n";
    swaps.clear();
    uint32_t error = 0;
    EXPECT_TRUE(transport->Open(drive1, error));
    watch->Signal(false);
    swaps = {"/dev/sda1"};  // not signalled
    EXPECT_FALSE(transport->Open(drive1, error));
    EXPECT_EQ(error, plat::kErrorAccessDenied);
  }
}

TEST_F(SgIoGuardMemoryTest, ADiskTakenInByTheDevicesUnderThePcsFileSystemsIsRefusedWithoutAnyReport) {
  tree.Add({.name = "dm-1", .hasDevice = false});
  Stack("dm-1", "sdb1", tree.sys() + "/block/sdb/sdb1");  // sdb under a volume nothing mounts
  EXPECT_EQ(OpenBoth(drive1, "start"), 0u);
  EXPECT_EQ(OpenBoth(drive2, "start"), 0u);
  watch->Signal(false);

  // The root's volume takes in sda1 (a table reload: no new name, the report comes
  // late), then dm-1 and with it sdb.
  Stack("dm-0", "sda1", tree.sys() + "/block/sda/sda1");
  EXPECT_EQ(OpenBoth(drive1, "sda1 taken in"), plat::kErrorAccessDenied);
  EXPECT_EQ(OpenBoth(drive2, "sda1 taken in"), 0u);
  Stack("dm-0", "dm-1", tree.sys() + "/block/dm-1");
  EXPECT_EQ(OpenBoth(drive2, "dm-1 taken in"), plat::kErrorAccessDenied);
}

TEST_F(SgIoGuardMemoryTest, ADiskSwappedUnderItsNameIsCheckedAgainWithoutAnyReport) {
  EXPECT_EQ(OpenBoth(drive1, "start"), 0u);
  watch->Signal(false);
  // sda pulled and another sda plugged on a SATA port of the PC, between two opens.
  PullSda();
  tree.Add({.name = "sda", .parent = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", .sg = "sg0"});
  EXPECT_EQ(OpenBoth(drive1, "sda on a SATA port"), plat::kErrorAccessDenied);
}

TEST_F(SgIoGuardMemoryTest, AReportedDeviceChangeMakesTheGuardCheckAgain) {
  // The root file system stands on device 8:1, which sysfs does not know yet.
  mounts = "22 1 8:1 / / rw - ext4 /dev/root rw\n";
  EXPECT_EQ(OpenBoth(drive1, "8:1 unknown"), 0u);
  watch->Signal(false);
  Number("8:1", tree.sys() + "/block/sda/sda1");
  Report(plat::DeviceChange::Change);
  EXPECT_EQ(OpenBoth(drive1, "8:1 is sda1"), plat::kErrorAccessDenied);
}

// A file system stays mounted after its disk has gone, under the device number it
// had; a device that later gets that number holds it for the guard. Neither case
// below gives <sysfs>/block a new name, and their reports come late.
TEST_F(SgIoGuardMemoryTest, ANewPartitionWithAMountedDevicesNumberIsSeenWithoutAnyReport) {
  mounts = "22 1 8:2 / / rw - ext4 /dev/root rw\n";
  EXPECT_EQ(OpenBoth(drive1, "8:2 unknown"), 0u);
  watch->Signal(false);
  Number("8:2", Partition("sda", 2));
  EXPECT_EQ(OpenBoth(drive1, "sda2 is 8:2"), plat::kErrorAccessDenied);
}

TEST_F(SgIoGuardMemoryTest, ADiskReattachedOnItsPortUnderItsNameIsSeenWithoutAnyReport) {
  SysfsTree::Write(tree.sys() + "/block/sda/diskseq", "5");
  mounts = "22 1 8:0 / / rw - ext4 /dev/root rw\n";
  EXPECT_EQ(OpenBoth(drive1, "8:0 unknown"), 0u);
  watch->Signal(false);
  PullSda();
  tree.Add({.name = "sda", .parent = UsbBridgePort(1, 11), .sg = "sg0"});  // same port, same partitions
  Partition("sda", 1);
  SysfsTree::Write(tree.sys() + "/block/sda/diskseq", "6");
  Number("8:0", tree.sys() + "/block/sda");
  EXPECT_EQ(OpenBoth(drive1, "sda re-attached as 8:0"), plat::kErrorAccessDenied);
}

// Nothing reports a node under /dev replaced by hand: a kept open still opens
// only the character device it opened before, and otherwise checks afresh.
TEST_F(SgIoGuardMemoryTest, ANodeReplacedWithoutAnyReportIsNotTakenForTheDisk) {
  struct Case {
    const char* what;
    const char* target;  // what dev/sg0 (the null device's number in sysfs) now leads to
    uint32_t error;
  };
  const Case cases[] = {
      {"another character device", "/dev/zero", plat::kErrorInvalidFunction},
      {"a plain file", "plain", plat::kErrorInvalidFunction},
      {"nothing", "", plat::kErrorFileNotFound},
      {"the node again", "/dev/null", 0},
  };
  EXPECT_EQ(OpenBoth(drive1, "start"), 0u);
  EXPECT_EQ(OpenBoth(drive1, "kept"), 0u);
  watch->Signal(false);
  gate->Signal(false);
  const std::string node = tree.dev() + "/sg0";
  SysfsTree::Write(tree.dev() + "/plain", "not a device");
  for (const Case& c : cases) {
    fs::remove(node);
    if (*c.target) fs::create_symlink(c.target, node);  // relative: below dev/
    EXPECT_EQ(OpenBoth(drive1, c.what), c.error) << c.what;
    EXPECT_EQ(OpenBoth(drive2, c.what), 0u) << c.what;
  }
}

TEST_F(SgIoGuardMemoryTest, OpensOnOtherThreadsAreRefusedOnceTheSignalIsGiven) {
  // Eight threads open both drives over and over (four through each transport
  // that keeps); the test thread puts swap on sda1 and signals. Every open that starts after the signal must be refused,
  // whichever thread's open took the signal first.
  std::atomic<bool> signalled{false};
  std::atomic<int> refusedAfter{0}, openedAfter{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0, checked = 0; checked < 25; ++i) {
        const bool after = signalled.load();
        uint32_t error = 0;
        auto handle = (t < 4 ? keeping : settling).Open((i + t) % 2 ? drive1 : drive2, error);
        if (after && (i + t) % 2) {
          (handle ? openedAfter : refusedAfter)++;
          ++checked;
        }
      }
    });
  }
  std::this_thread::yield();
  {
    std::lock_guard lock(factsMutex);
    swaps = {"/dev/sda1"};
  }
  TablesChanged();
  signalled = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(refusedAfter.load(), 8 * 25);
  EXPECT_EQ(openedAfter.load(), 0);
}

}  // namespace
