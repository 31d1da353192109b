// The volumes of one disk on a fixture sysfs tree and mount table: which
// partitions belong to the disk, which mounts belong to them, and that holding and
// dismounting touches those and nothing else.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/DiskGuard.h"
#include "platform/MountOptions.h"
#include "platform/SysfsFixture.h"
#include "platform/VolumeLock.h"
#include "platform/VolumeTable.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using plat::DiskVolumeLock;
using plat::MountEntry;
using sysfsfixture::DiskSpec;
using sysfsfixture::SysfsTree;
using testsupport::ScopedEnv;

// Records every call; opens and unmounts fail for the names listed (those in
// `busy` as the kernel's "in use"); mounts add their line to the mount table.
class FakeVolumeSystem : public plat::IVolumeSystem {
 public:
  // An attempt is logged before its outcome is decided, so the call lists in the tests also show
  // tries that failed. A name in both sets counts as busy, because that set is asked first.
  int Open(const std::string& node, bool exclusive, uint32_t& osError) override {
    calls.push_back(std::string(exclusive ? "open-excl " : "open ") + node);
    if (busy.count(node)) {
      osError = plat::kErrorVolumeBusy;
      return -1;
    }
    if (failOpen.count(node)) {
      osError = 31;
      return -1;
    }
    osError = 0;
    // Made-up descriptors, counted up and not reused. The open map keeps an entry until Close, and
    // the tests read it to find a hold that leaked.
    int fd = next++;
    open[fd] = node;
    return fd;
  }
  void Close(int descriptor) override {
    calls.push_back("close " + open[descriptor]);
    open.erase(descriptor);
  }
  bool Unmount(const std::string& mountPoint, uint32_t& osError) override {
    calls.push_back("umount " + mountPoint);
    if (busy.count(mountPoint)) {
      osError = plat::kErrorVolumeBusy;
      return false;
    }
    if (failUnmount.count(mountPoint)) {
      osError = 31;
      return false;
    }
    osError = 0;
    // Keeps the table in step with the unmounts. Code that reads it again, as Dismount does, would
    // otherwise see the volume as still mounted.
    sysfsfixture::RemoveMount(mountTable, mountPoint);
    return true;
  }
  bool Mount(const std::string& source, const std::string& target, const std::string& fsType, unsigned long flags,
             const std::string& data, uint32_t& osError) override {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%#lx", flags);
    calls.push_back("mount " + source + " " + target + " " + fsType + " " + hex + " " + data);
    osError = 0;
    if (flags & MS_REMOUNT) return true;
    // A bind names the folder below the whole file system's mount point.
    std::string id, root = "/";
    // The map is sorted and a path comes before the paths below it, so the last match is the
    // deepest mount point. With /media/op/DATA known as 8:17, the source /media/op/DATA/sub gives
    // id 8:17 and root /sub.
    for (const auto& [point, number] : mountIds) {
      if (source == point || source.rfind(point + "/", 0) == 0) {
        id = number;
        root = source == point ? "/" : source.substr(point.size());
      }
    }
    for (const auto& [node, number] : nodeIds) {
      if (source == node) id = number;
    }
    std::ofstream(mountTable, std::ios::app) << "90 22 " << id << " " << root << " " << target << " rw - "
                                             << (fsType.empty() ? "none" : fsType) << " " << source << " rw\n";
    // Remembers the number under the new mount point, so that a later bind from a folder below it
    // finds its file system.
    mountIds[target] = id;
    return true;
  }
  std::string BusyHolders(const std::vector<std::string>& deviceIds) override {
    calls.push_back("holders " + (deviceIds.empty() ? std::string() : deviceIds[0]));
    return holders;
  }

  std::string mountTable;
  std::set<std::string> busy;
  std::string holders;
  std::map<std::string, std::string> nodeIds;   // device node -> "8:17"
  std::map<std::string, std::string> mountIds;  // mount point -> "8:17", for binds
  std::vector<std::string> calls;
  std::map<int, std::string> open;
  std::set<std::string> failOpen;
  std::set<std::string> failUnmount;
  int next = 10;
};

// DiskVolumeLock is given only a disk name, so environment variables lead it to the test's files,
// and the global volume system is swapped for the fake until the destructor puts the earlier one
// back. The order of the members matters: tree_ and mountDir_ come before the ScopedEnv members
// and guard_, whose initialisers read their paths.
class VolumeFixture : public ::testing::Test {
 protected:
  VolumeFixture()
      : sysEnv_("FERRO_SYSFSROOT", tree_.sys()),
        devEnv_("FERRO_DEVROOT", tree_.dev()),
        mountEnv_("FERRO_MOUNTTABLE", mountDir_.file("mountinfo")),
        guard_(mountDir_.file("mountinfo")) {
    fake_ = std::make_shared<FakeVolumeSystem>();
    fake_->mountTable = mountDir_.file("mountinfo");
    previous_ = plat::SwapVolumeSystem(fake_);
    // The system disk, the drive under test and two neighbours whose names start
    // like it.
    AddDisk("sda", "8:0", {{1, "8:1"}, {2, "8:2"}});
    // Partition 10 sorts before 2 as text, and its number 259:3 cannot be computed from 8:16, so
    // neither sorting by name nor counting up from the disk's number gives the right result.
    AddDisk("sdb", "8:16", {{1, "8:17"}, {2, "8:18"}, {10, "259:3"}});
    AddDisk("sdba", "67:0", {{1, "67:1"}});
    AddDisk("sdc", "8:32", {{1, "8:33"}});
    // Two lines carry 8:17: the whole file system, and a bind of its folder /sub at a path with an
    // escaped blank. Both must go before sdb is free; sdb2 and sdb10 are not mounted.
    SetMounts(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/op/DATA rw,nosuid shared:30 - vfat /dev/sdb1 rw\n"
        "41 22 8:17 /sub /srv/bind\\040copy rw - vfat /dev/sdb1 rw\n"
        "42 22 67:1 / /media/op/SDBA rw - ext4 /dev/sdba1 rw\n"
        "43 22 8:33 / /media/op/OTHER rw - ext4 /dev/sdc1 rw\n");
  }
  ~VolumeFixture() override { plat::SwapVolumeSystem(previous_); }

  void AddDisk(const std::string& name, const std::string& id,
               const std::vector<std::pair<int, std::string>>& partitions) {
    DiskSpec spec;
    spec.name = name;
    spec.parent += "/" + name;  // one SCSI device per disk
    std::string blockDir = tree_.Add(spec);
    SysfsTree::Write(blockDir + "/dev", id);
    fs::create_directories(tree_.sys() + "/dev/block");
    // This link turns a number such as 8:16 into a device folder, as dev/block does in the real
    // sysfs. Its target is relative to the folder that holds the link.
    fs::create_directory_symlink(fs::relative(blockDir, tree_.sys() + "/dev/block"), tree_.sys() + "/dev/block/" + id);
    for (const auto& [number, partId] : partitions) {
      std::string dir = blockDir + "/" + name + std::to_string(number);
      fs::create_directories(dir);
      // The partition file tells a partition's folder from others below the disk, such as holders
      // and power, which get none.
      SysfsTree::Write(dir + "/partition", std::to_string(number));
      SysfsTree::Write(dir + "/dev", partId);
      fs::create_directory_symlink(fs::relative(dir, tree_.sys() + "/dev/block"), tree_.sys() + "/dev/block/" + partId);
    }
    // Kernel directories below the disk that are not partitions.
    fs::create_directories(blockDir + "/holders");
    fs::create_directories(blockDir + "/power");
  }
  void SetMounts(const std::string& text) { mountDir_.write("mountinfo", text); }
  std::string Dev(const std::string& name) const { return tree_.dev() + "/" + name; }

  SysfsTree tree_;
  testsupport::TempDir mountDir_;
  ScopedEnv sysEnv_, devEnv_, mountEnv_;
  sysfsfixture::ScopedGuardFacts guard_;
  std::shared_ptr<FakeVolumeSystem> fake_;
  std::shared_ptr<plat::IVolumeSystem> previous_;
};

TEST(MountTableTest, ReadsBothFormatsAndDecodesEscapes) {
  auto entries = plat::ParseMountTable(
      "36 35 98:0 /mnt1 /mnt/with\\040blank rw,noatime master:1 - ext3 /dev/root rw\n"
      "garbage\n"
      "\n"
      "/dev/sdb2 /media/usb\\011tab vfat rw,relatime 0 0\n"
      "37 35 0:45 / /sys/fs rw - sysfs sysfs rw\n");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].deviceId, "98:0");
  EXPECT_EQ(entries[0].mountPoint, "/mnt/with blank");
  EXPECT_EQ(entries[0].source, "/dev/root");
  EXPECT_EQ(entries[0].root, "/mnt1");
  EXPECT_EQ(entries[0].fsType, "ext3");
  EXPECT_EQ(entries[0].mountOptions, "rw,noatime");
  EXPECT_EQ(entries[0].superOptions, "rw");
  // The mounts format has no device number and no root. The id stays empty, so such an entry can
  // be matched only by its source, and the root is taken as /.
  EXPECT_EQ(entries[1].deviceId, "");
  EXPECT_EQ(entries[1].root, "/");
  EXPECT_EQ(entries[1].fsType, "vfat");
  EXPECT_EQ(entries[1].mountOptions, "rw,relatime");
  EXPECT_EQ(entries[1].source, "/dev/sdb2");
  EXPECT_EQ(entries[1].mountPoint, "/media/usb\ttab");
  EXPECT_EQ(entries[2].deviceId, "0:45");
}

TEST_F(VolumeFixture, ListsOnlyThePartitionsSysfsPutsUnderTheDisk) {
  auto volumes =
      plat::ListDiskVolumes(tree_.sys(), tree_.dev(), "sdb", plat::ReadMountTable(mountDir_.file("mountinfo")));
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[0].name, "sdb1");
  EXPECT_EQ(volumes[0].node, Dev("sdb1"));
  EXPECT_EQ(volumes[0].deviceId, "8:17");
  EXPECT_EQ(volumes[0].mountPoints, (std::vector<std::string>{"/media/op/DATA", "/srv/bind copy"}));
  EXPECT_EQ(volumes[1].name, "sdb2");
  EXPECT_TRUE(volumes[1].mountPoints.empty());
  EXPECT_EQ(volumes[2].name, "sdb10");  // partition order, not name order
  for (const auto& v : volumes) EXPECT_FALSE(v.wholeDisk);

  EXPECT_TRUE(plat::ListDiskVolumes(tree_.sys(), tree_.dev(), "sdz", {}).empty());
  // Pasted into a path, this name would lead to the real sdb, so the empty list shows that a name
  // with path parts is turned away. An empty name would likewise end at the block folder itself.
  EXPECT_TRUE(plat::ListDiskVolumes(tree_.sys(), tree_.dev(), "../block/sdb", {}).empty());
  EXPECT_TRUE(plat::ListDiskVolumes(tree_.sys(), tree_.dev(), "", {}).empty());
}

TEST_F(VolumeFixture, MountsAreMatchedByDeviceNumberOrOwnNode) {
  // A file system on the whole disk; a mounts-format line naming the node; a
  // mount of another disk's partition with a similar name.
  SetMounts(
      "50 22 8:16 / /media/whole rw - ext4 /dev/sdb rw\n"
      "51 22 0:51 / /media/btrfs rw - btrfs " +
      Dev("sdb2") +
      " rw\n"
      "52 22 67:1 / /media/sdba1 rw - ext4 /dev/sdba1 rw\n");
  auto volumes =
      plat::ListDiskVolumes(tree_.sys(), tree_.dev(), "sdb", plat::ReadMountTable(mountDir_.file("mountinfo")));
  // The disk itself is listed, ahead of its partitions, because a file system is mounted on it
  // directly. Without such a mount the same disk gave three volumes in the test above.
  ASSERT_EQ(volumes.size(), 4u);
  EXPECT_TRUE(volumes[0].wholeDisk);
  EXPECT_EQ(volumes[0].mountPoints, std::vector<std::string>{"/media/whole"});
  EXPECT_TRUE(volumes[1].mountPoints.empty());
  EXPECT_EQ(volumes[2].mountPoints, std::vector<std::string>{"/media/btrfs"});
}

TEST_F(VolumeFixture, LockUnmountsThisDisksVolumesThenHoldsTheWholeDiskUntilRelease) {
  DiskVolumeLock lock;
  ASSERT_TRUE(lock.Lock("sdb"));
  EXPECT_TRUE(lock.IsHeld());
  // The unmounts come first because the kernel refuses an exclusive open of a disk while one of
  // its partitions is mounted. The deeper mount point goes before the shallower one, and one hold
  // on the whole disk covers its partitions.
  EXPECT_EQ(fake_->calls,
            (std::vector<std::string>{"umount /media/op/DATA", "umount /srv/bind copy", "open-excl " + Dev("sdb")}));
  EXPECT_EQ(lock.Volumes().size(), 3u);
  // Nothing of the other disks was touched.
  auto left = plat::ReadMountTable(mountDir_.file("mountinfo"));
  EXPECT_EQ(left.size(), 3u);
  fake_->calls.clear();
  lock.Release();  // release only releases
  EXPECT_EQ(fake_->calls, std::vector<std::string>{"close " + Dev("sdb")});
  EXPECT_FALSE(lock.Dismount());  // nothing held any more
}

TEST_F(VolumeFixture, DismountUnmountsWhatTheMountTableShowsThenAndReleases) {
  DiskVolumeLock lock;
  ASSERT_TRUE(lock.Lock("sdb"));
  // Stands for a volume mounted while the disk was held. Dismount has to read the table anew,
  // since Lock saw no mount for sdb2.
  SetMounts(
      "43 22 8:33 / /media/op/OTHER rw - ext4 /dev/sdc1 rw\n"
      "60 22 8:18 / /media/late rw - ext4 /dev/sdb2 rw\n");
  fake_->calls.clear();
  EXPECT_TRUE(lock.Dismount());
  // The close comes last: giving up the hold before the unmount would let another program take the
  // disk in between.
  EXPECT_EQ(fake_->calls, (std::vector<std::string>{"umount /media/late", "close " + Dev("sdb")}));
  EXPECT_FALSE(lock.IsHeld());
}

TEST_F(VolumeFixture, NestedMountsGoInnermostFirstWhateverThePartitionOrder) {
  SetMounts(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "40 22 259:3 / /media/op/OUTER rw - ext4 /dev/sdb10 rw\n"
      "41 40 8:17 / /media/op/OUTER/inner rw - vfat /dev/sdb1 rw\n"
      "42 41 8:18 / /media/op/OUTER/inner/deep rw - vfat /dev/sdb2 rw\n"
      "43 40 8:18 / /media/op/OUTER rw - vfat /dev/sdb2 rw\n");  // stacked on the outer point
  DiskVolumeLock lock;
  ASSERT_TRUE(lock.Lock("sdb"));
  // Depth decides, not the partition number: sdb1 cannot go first while sdb2 is mounted below it.
  // OUTER is unmounted twice, once for each file system stacked there, which is allowed because
  // both belong to sdb.
  EXPECT_EQ(fake_->calls,
            (std::vector<std::string>{"umount /media/op/OUTER/inner/deep", "umount /media/op/OUTER/inner",
                                      "umount /media/op/OUTER", "umount /media/op/OUTER", "open-excl " + Dev("sdb")}));
}

TEST_F(VolumeFixture, AMountPointCoveredByAnotherFileSystemIsRefused) {
  // Unlike in the nested test, the upper mount belongs to another disk. An unmount by path takes
  // the topmost mount, so the lock has to see this in the table before its first call.
  SetMounts(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/op/DATA rw - vfat /dev/sdb1 rw\n"
      "44 40 8:33 / /media/op/DATA rw - ext4 /dev/sdc1 rw\n");
  DiskVolumeLock lock;
  EXPECT_FALSE(lock.Lock("sdb"));
  EXPECT_TRUE(fake_->calls.empty()) << "unmounting the path would take sdc1 away and leave sdb1 mounted";
  EXPECT_NE(lock.LastReason().find("/dev/sdc1 is mounted on top of sdb1"), std::string::npos) << lock.LastReason();
  EXPECT_FALSE(lock.IsHeld());
}

TEST_F(VolumeFixture, DisksThePcRunsOnOrThatOtherLayersHoldAreNeverTouched) {
  // sde sits on the PC's SATA port, not below USB.
  DiskSpec ata;
  ata.name = "sde";
  ata.parent = "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0";
  tree_.Add(ata);
  // An entry in holders means that another block device is built on sdc1, even though the mount
  // table shows nothing of it. The folder is there in each round but matters only to the sdc row.
  fs::create_directories(tree_.sys() + "/block/sdc/sdc1/holders/dm-0");
  struct Case {
    std::string disk;
    std::string mounts;
    std::vector<std::string> swaps;
    std::string reason;
  };
  // /opt/Ferrodan is not a mount point itself, so it is traced to /opt, the mount that contains
  // it, and from there to sdb1. The swap file in the sdba row is traced the same way through
  // /swap. The last two rows have an empty table, so only the sysfs layout can refuse them.
  const Case cases[] = {
      {"sda", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", {}, "holds the file system of /"},
      {"sdb",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 8:17 / /opt rw - ext4 /dev/sdb1 rw\n",
       {},
       "holds the file system of /opt/Ferrodan"},
      {"sdb", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", {"/dev/sdb2"}, "holds the active swap area /dev/sdb2"},
      {"sdba",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 67:1 / /swap rw - ext4 /dev/sdba1 rw\n",
       {"/swap/file"},
       "holds the active swap area /swap/file"},
      {"sde", "", {}, "not below a USB port"},
      {"sdc", "", {}, "sdc1 is held by dm-0"},
  };
  for (const Case& c : cases) {
    SetMounts(c.mounts);
    auto previous = plat::SwapDiskGuardFactsSource([&] {
      plat::DiskGuardFacts facts;
      facts.mounts = plat::ReadMountTable(mountDir_.file("mountinfo"));
      facts.swaps = c.swaps;
      facts.keepPaths = {"/", "/opt/Ferrodan"};
      return facts;
    });
    DiskVolumeLock lock;
    EXPECT_FALSE(lock.Lock(c.disk)) << c.reason;
    EXPECT_EQ(lock.LastError(), 5u);
    EXPECT_NE(lock.LastReason().find(c.reason), std::string::npos) << lock.LastReason();
    EXPECT_TRUE(fake_->calls.empty()) << c.reason;
    plat::SwapDiskGuardFactsSource(previous);
  }
}

TEST_F(VolumeFixture, FileSystemsOnLogicalVolumesCountForTheDisksBelowThem) {
  // The root file system lives on dm-0, whose slaves are sdb2 and sdc1.
  const std::string dm = tree_.sys() + "/devices/virtual/block/dm-0";
  // The chain to follow is 253:0 in the mount table, the dev/block link to dm-0, its slaves sdb2
  // and sdc1, and from those their disks. Both disks carry a part of root, so each must be refused
  // by itself.
  fs::create_directories(dm + "/slaves");
  fs::create_directory_symlink(tree_.sys() + "/block/sdb/sdb2", dm + "/slaves/sdb2");
  fs::create_directory_symlink(tree_.sys() + "/block/sdc/sdc1", dm + "/slaves/sdc1");
  fs::create_directories(tree_.sys() + "/class/block");
  fs::create_directory_symlink(tree_.sys() + "/devices/virtual/block/dm-0", tree_.sys() + "/class/block/dm-0");
  fs::create_directory_symlink(tree_.sys() + "/devices/virtual/block/dm-0", tree_.sys() + "/dev/block/253:0");
  SetMounts("22 1 253:0 / / rw - ext4 /dev/mapper/vg-root rw\n");
  EXPECT_EQ(plat::BaseDisksOf(tree_.sys(), "dm-0"), (std::set<std::string>{"sdb", "sdc"}));
  DiskVolumeLock lock;
  EXPECT_FALSE(lock.Lock("sdb"));
  EXPECT_FALSE(lock.Lock("sdc"));
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(VolumeFixture, AFailedStepReleasesEverything) {
  fake_->failUnmount.insert("/media/op/DATA");
  DiskVolumeLock lock;
  EXPECT_FALSE(lock.Lock("sdb"));
  EXPECT_EQ(lock.LastError(), 31u);
  EXPECT_FALSE(lock.IsHeld());
  // The second mount of sdb1 is not tried after the first one failed, and there is nothing to
  // mount again. The system's error 31 reaches LastError unchanged.
  EXPECT_EQ(fake_->calls, std::vector<std::string>{"umount /media/op/DATA"}) << "no hold after a failed unmount";

  fake_->failUnmount.clear();
  // Now the unmounts work and the exclusive open fails. The failed first round left both mounts in
  // the table, so the same lock object starts from the full set.
  fake_->failOpen.insert(Dev("sdb"));
  fake_->calls.clear();
  EXPECT_FALSE(lock.Lock("sdb"));
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_TRUE(fake_->open.empty());
}

TEST_F(VolumeFixture, ADiskWithoutVolumesIsNotLockedAndALockIsNotLeaked) {
  AddDisk("sdd", "8:48", {});
  DiskVolumeLock lock;
  EXPECT_FALSE(lock.Lock("sdd"));
  EXPECT_EQ(lock.LastReason(), "the disk has no volume");
  EXPECT_EQ(fake_->calls, (std::vector<std::string>{"open-excl " + Dev("sdd"), "close " + Dev("sdd")}))
      << "proven free before it is said to have no volume";
  {
    DiskVolumeLock scoped;
    ASSERT_TRUE(scoped.Lock("sdc"));
    // One object holds one disk at a time: the map would have two entries if the descriptor of sdc
    // were overwritten without a close. The end of the block then leaves the second close to the
    // destructor.
    ASSERT_TRUE(scoped.Lock("sdb"));  // the first lock is released before the second
    EXPECT_EQ(fake_->open.size(), 1u);
  }
  EXPECT_TRUE(fake_->open.empty());
}

TEST(MountOptionsTest, OptionsOfTheTableBecomeTheFlagsAndDataThatMountItAgain) {
  struct Case {
    const char* mountOptions;
    const char* superOptions;
    unsigned long flags;
    const char* data;
  };
  // Words with a flag of their own become bits; rw adds none. The rest is passed on as data in its
  // order, except seclabel, which is dropped. In the last row data=ordered stands among the mount
  // options and still has to end up as data.
  const Case cases[] = {
      {"rw,nosuid,nodev,relatime", "rw,errors=remount-ro", MS_NOSUID | MS_NODEV | MS_RELATIME, "errors=remount-ro"},
      {"ro,noexec,noatime", "ro,seclabel,uid=1000,gid=100,fmask=0022", MS_RDONLY | MS_NOEXEC | MS_NOATIME,
       "uid=1000,gid=100,fmask=0022"},
      {"rw,sync,dirsync,lazytime", "", MS_SYNCHRONOUS | MS_DIRSYNC | MS_LAZYTIME, ""},
      {"rw,relatime,data=ordered", "", MS_RELATIME, "data=ordered"},  // the mounts format mixes both
  };
  for (const Case& c : cases) {
    plat::MountEntry entry;
    entry.mountOptions = c.mountOptions;
    entry.superOptions = c.superOptions;
    const plat::MountCall call = plat::RemountCallOf(entry);
    EXPECT_EQ(call.flags, c.flags) << c.mountOptions << " | " << c.superOptions;
    EXPECT_EQ(call.data, c.data) << c.mountOptions << " | " << c.superOptions;
  }
}

// Partition 2 is unmounted first (mounted later, on the same depth), then
// partition 1 is busy: the lock is refused in words and partition 2 comes back
// with its own type and options.
TEST_F(VolumeFixture, ALockRefusedHalfWayMountsAgainWhatItUnmountedAndSaysBusyByWhom) {
  SetMounts(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/a rw,nosuid - vfat /dev/sdb1 rw,uid=1000\n"
      "41 22 8:18 / /media/b ro,noexec,relatime - ext4 /dev/sdb2 ro,errors=remount-ro\n");
  fake_->busy.insert("/media/a");
  fake_->holders = "pid 812 (sleep)";
  fake_->nodeIds[Dev("sdb2")] = "8:18";
  DiskVolumeLock lock;
  EXPECT_FALSE(lock.Lock("sdb"));
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_EQ(lock.LastError(), plat::kErrorVolumeBusy);
  char flags[32];
  // MS_RDONLY is 1, MS_NOEXEC 8 and MS_RELATIME 0x200000, so this prints 0x200009. The format must
  // be the one the fake logs with, and %lx needs the cast to unsigned long.
  std::snprintf(flags, sizeof flags, "%#lx", static_cast<unsigned long>(MS_RDONLY | MS_NOEXEC | MS_RELATIME));
  // The failed unmount of /media/a is logged too, and the holders are asked for by the number of
  // the busy partition. Only /media/b is mounted again, since /media/a never went away; its ro
  // became a flag and errors=remount-ro stayed data.
  EXPECT_EQ(fake_->calls,
            (std::vector<std::string>{"umount /media/b", "umount /media/a", "holders 8:17",
                                      "mount " + Dev("sdb2") + " /media/b ext4 " + flags + " errors=remount-ro"}));
  for (const char* words : {"cannot unmount /media/a of sdb1", "busy", "in use by pid 812 (sleep)", "mounted again"})
    EXPECT_NE(lock.LastReason().find(words), std::string::npos) << words << " in " << lock.LastReason();
  const auto mounts = plat::ReadMountTable(mountDir_.file("mountinfo"));
  EXPECT_EQ(mounts.size(), 3u);
  EXPECT_TRUE(fake_->open.empty());
}

// The whole disk cannot be held after its mounts were taken (something this
// mount table does not show keeps it): the whole file system comes back before
// the folder of it that was bound elsewhere.
TEST_F(VolumeFixture, AHoldRefusedAfterTheUnmountsGivesTheMountsBackWholeFileSystemsFirst) {
  fake_->busy.insert(Dev("sdb"));
  fake_->nodeIds[Dev("sdb1")] = "8:17";
  DiskVolumeLock lock;
  EXPECT_FALSE(lock.Lock("sdb"));
  EXPECT_EQ(lock.LastError(), plat::kErrorVolumeBusy);
  char flags[32];
  std::snprintf(flags, sizeof flags, "%#lx", static_cast<unsigned long>(MS_NOSUID));
  char bind[32];
  std::snprintf(bind, sizeof bind, "%#lx", static_cast<unsigned long>(MS_BIND));
  // The open failed on the whole disk, so the holders are asked for by 8:16, not by a partition's
  // number. The bind's source is put together from the mount point and the root, /media/op/DATA
  // and /sub, and exists only once DATA is mounted again. A bind has neither type nor data, which
  // leaves the double blank and the one at the end.
  EXPECT_EQ(fake_->calls,
            (std::vector<std::string>{"umount /media/op/DATA", "umount /srv/bind copy", "open-excl " + Dev("sdb"),
                                      "holders 8:16", "mount " + Dev("sdb1") + " /media/op/DATA vfat " + flags + " ",
                                      "mount /media/op/DATA/sub /srv/bind copy  " + std::string(bind) + " "}));
  EXPECT_NE(lock.LastReason().find("busy"), std::string::npos) << lock.LastReason();
  EXPECT_NE(lock.LastReason().find("mounted again"), std::string::npos) << lock.LastReason();
}

// A file system on the whole disk mounted only in another mount namespace: this
// table shows nothing, the kernel refuses the exclusive open.
TEST_F(VolumeFixture, ADiskTheKernelKeepsInUseIsBusyNotWithoutVolume) {
  AddDisk("sdd", "8:48", {});
  // With no partition and no mount line, the refused exclusive open is the only sign of use.
  // Reported as having no volume, the disk could be taken for free.
  fake_->busy.insert(Dev("sdd"));
  fake_->holders = "pid 77 (service)";
  DiskVolumeLock lock;
  EXPECT_FALSE(lock.Lock("sdd"));
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_EQ(lock.LastError(), plat::kErrorVolumeBusy);
  EXPECT_EQ(lock.LastReason().find("no volume"), std::string::npos) << lock.LastReason();
  EXPECT_NE(lock.LastReason().find("busy"), std::string::npos) << lock.LastReason();
  EXPECT_NE(lock.LastReason().find("pid 77 (service)"), std::string::npos) << lock.LastReason();
}

TEST_F(VolumeFixture, DeviceNumbersLeadToTheirDisk) {
  EXPECT_EQ(plat::DiskOfDeviceId(tree_.sys(), "8:17"), "sdb");
  EXPECT_EQ(plat::DiskOfDeviceId(tree_.sys(), "8:16"), "sdb");
  EXPECT_EQ(plat::DiskOfDeviceId(tree_.sys(), "259:3"), "sdb");
  EXPECT_EQ(plat::DiskOfDeviceId(tree_.sys(), "67:1"), "sdba");
  EXPECT_EQ(plat::DiskOfDeviceId(tree_.sys(), "9:9"), "");
  // Appended to dev/block, this text would lead to block/sdb, which exists. The empty result shows
  // that only a major:minor number is followed.
  EXPECT_EQ(plat::DiskOfDeviceId(tree_.sys(), "../../block/sdb"), "");
}

}  // namespace
