// The disk guard and the volume lock on real mounts and real swap. USB disks of
// the layout stand for the PC's own (the root file system, active swap, the file
// system of the tool's folder): the SG_IO transport never opens them and the lock never unmounts or
// holds them. The slot disk gets two partitions, both mounted, one with a
// mount nested below it and, for a while, a file system mounted over it: the
// lock refuses while the over-mount stands, then unmounts exactly the slot
// disk's own mounts, holds the whole disk, and lets it be mounted again once
// released.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/swap.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/RigGuest.h"
#include "platform/DiskChangeGate.h"
#include "platform/DriveNumbering.h"
#include "platform/SgIoTransport.h"
#include "platform/Transport.h"
#include "platform/VolumeLock.h"

namespace {

namespace fs = std::filesystem;

// One primary partition entry of a DOS partition table.
#pragma pack(push, 1)
struct PartitionEntry {
  uint8_t status = 0;
  uint8_t firstChs[3] = {};
  uint8_t type = 0;
  uint8_t lastChs[3] = {};
  uint32_t firstSector = 0;  // little-endian
  uint32_t sectors = 0;
};
struct PartitionTable {
  uint8_t code[446] = {};
  PartitionEntry entries[4];
  uint8_t signature[2] = {0x55, 0xAA};
};
#pragma pack(pop)
static_assert(sizeof(PartitionTable) == 512);

constexpr uint8_t kLinuxPartition = 0x83;

bool WritePartitions(const std::string& disk, const std::vector<std::pair<uint32_t, uint32_t>>& parts) {
  PartitionTable table;
  for (size_t i = 0; i < parts.size() && i < 4; ++i) {
    table.entries[i].type = kLinuxPartition;
    table.entries[i].firstSector = parts[i].first;
    table.entries[i].sectors = parts[i].second;
  }
  const int fd = ::open(("/dev/" + disk).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, &table, sizeof table, 0) == static_cast<ssize_t>(sizeof table) && ::fsync(fd) == 0 &&
            ::ioctl(fd, BLKRRPART) == 0;
  ::close(fd);
  return ok && rig::WaitUntil([&] { return fs::exists("/dev/" + disk + std::to_string(parts.size())); },
                              std::chrono::seconds(10));
}

// No partition table: the kernel drops the disk's partitions.
bool ClearPartitions(const std::string& disk) {
  const std::vector<char> zeros(1 << 20, 0);
  const int fd = ::open(("/dev/" + disk).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size()) && ::fsync(fd) == 0 &&
            ::ioctl(fd, BLKRRPART) == 0;
  ::close(fd);
  return ok && rig::WaitUntil([&] { return !fs::exists("/dev/" + disk + "1"); }, std::chrono::seconds(10));
}

// The options /proc/self/mounts shows for the mount on `dir`; empty when none.
std::string MountOptionsAt(const std::string& dir) {
  std::ifstream in("/proc/self/mounts");
  std::string line, options;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string src, point, type, opts;
    if (fields >> src >> point >> type >> opts && point == dir) options = opts;
  }
  return options;
}

bool MakeExt4(const std::string& node) { return rig::Shell("mkfs.ext4 -q -F " + node + " >/dev/null 2>&1") == 0; }

bool Mount(const std::string& node, const std::string& dir) {
  fs::create_directories(dir);
  return ::mount(node.c_str(), dir.c_str(), "ext4", 0, nullptr) == 0;
}

bool IsMountPoint(const std::string& dir, const std::string& source) {
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string src, point;
    if (fields >> src >> point && point == dir && (source.empty() || src == source)) return true;
  }
  return false;
}

int DriveNumberOf(const std::string& disk) {
  const std::vector<plat::SystemDisk> disks = plat::ListSystemDisks("/sys");
  for (size_t i = 0; i < disks.size(); ++i)
    if (disks[i].name == disk) return static_cast<int>(i);
  return -1;
}

std::string DrivePath(int number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

class KernelGuardAndLock : public ::testing::Test {
 protected:
  void SetUp() override {
    RIG_REQUIRE_GUEST();
    if (rig::Shell("command -v mkfs.ext4 >/dev/null && command -v mkswap >/dev/null") != 0)
      GTEST_SKIP() << "the host has no mkfs.ext4 or mkswap (e2fsprogs, util-linux)";
    swap_ = rig::DiskNameOfSerial("RIGSWAP");
    tool_ = rig::DiskNameOfSerial("RIGTOOL");
    slot_ = rig::DiskNameOfSerial("RIGSLOT");
    ASSERT_FALSE(swap_.empty() || tool_.empty() || slot_.empty());
  }
  std::string swap_, tool_, slot_;
};

TEST_F(KernelGuardAndLock, DisksHoldingSwapOrTheToolFolderAreNeverOpenedLockedOrUnmounted) {
  // Active swap on the whole swap disk; the tool's folder on the tool disk.
  ASSERT_EQ(rig::Shell("mkswap /dev/" + swap_ + " >/dev/null"), 0);
  ASSERT_EQ(::swapon(("/dev/" + swap_).c_str(), 0), 0) << std::strerror(errno);
  ASSERT_TRUE(MakeExt4("/dev/" + tool_));
  const std::string toolDir = "/tmp/toolfolder";
  ASSERT_TRUE(Mount("/dev/" + tool_, toolDir));
  const fs::path before = fs::current_path();
  fs::current_path(toolDir);

  auto transport = std::make_shared<plat::SgIoTransport>(plat::SgIoOptions{});
  struct Case {
    const char* what;
    std::string disk;
  };
  for (const Case& c : {Case{"active swap", swap_}, Case{"tool folder", tool_}}) {
    SCOPED_TRACE(c.what);
    const int number = DriveNumberOf(c.disk);
    ASSERT_GE(number, 0);
    uint32_t error = 0;
    EXPECT_EQ(transport->Open(DrivePath(number), error), nullptr);
    EXPECT_EQ(error, plat::kErrorAccessDenied);
    plat::DiskVolumeLock lock;
    EXPECT_FALSE(lock.Lock(c.disk));
    EXPECT_FALSE(lock.IsHeld());
  }
  EXPECT_TRUE(IsMountPoint(toolDir, "/dev/" + tool_));
  // The slot disk, holding nothing of the PC's, opens.
  uint32_t error = 0;
  EXPECT_NE(transport->Open(DrivePath(DriveNumberOf(slot_)), error), nullptr) << error;

  fs::current_path(before);
  EXPECT_EQ(::umount(toolDir.c_str()), 0);
  EXPECT_EQ(::swapoff(("/dev/" + swap_).c_str()), 0);
}

// The transport the tool makes keeps each drive's open between two changes (the
// kernel's own device reports, the mount and swap tables, the current folder). A
// disk opened and kept while it held nothing of the PC's is refused at its very
// next open once it holds active swap or the file system of the tool's folder.
TEST_F(KernelGuardAndLock, ADiskKeptOpenableIsRefusedOnceItHoldsSwapOrTheToolFolder) {
  ASSERT_NE(plat::MakeKernelDiskChangeGate(), nullptr) << "the kernel's device reports and tables cannot be watched";
  auto transport = plat::MakeSgIoTransportFromSettings();
  const int swapNumber = DriveNumberOf(swap_), toolNumber = DriveNumberOf(tool_);
  ASSERT_GE(swapNumber, 0);
  ASSERT_GE(toolNumber, 0);
  ASSERT_TRUE(MakeExt4("/dev/" + tool_));
  ASSERT_EQ(rig::Shell("mkswap /dev/" + swap_ + " >/dev/null"), 0);
  for (int round = 0; round < 3; ++round) {  // the first open checks, the others are kept
    for (int number : {swapNumber, toolNumber}) {
      uint32_t error = 0;
      EXPECT_NE(transport->Open(DrivePath(number), error), nullptr) << number << ": " << error;
    }
  }

  ASSERT_EQ(::swapon(("/dev/" + swap_).c_str(), 0), 0) << std::strerror(errno);
  uint32_t error = 0;
  EXPECT_EQ(transport->Open(DrivePath(swapNumber), error), nullptr) << "swap turned on";
  EXPECT_EQ(error, plat::kErrorAccessDenied);
  EXPECT_NE(transport->Open(DrivePath(toolNumber), error), nullptr) << "nothing of the PC's yet";

  const std::string toolDir = "/tmp/keptfolder";
  ASSERT_TRUE(Mount("/dev/" + tool_, toolDir));
  EXPECT_NE(transport->Open(DrivePath(toolNumber), error), nullptr) << "mounted, but not the tool's folder";
  const fs::path before = fs::current_path();
  fs::current_path(toolDir);
  EXPECT_EQ(transport->Open(DrivePath(toolNumber), error), nullptr) << "the tool's folder moved onto it";
  EXPECT_EQ(error, plat::kErrorAccessDenied);
  fs::current_path(before);
  EXPECT_NE(transport->Open(DrivePath(toolNumber), error), nullptr) << "the tool's folder moved away";

  EXPECT_EQ(::umount(toolDir.c_str()), 0);
  EXPECT_EQ(::swapoff(("/dev/" + swap_).c_str()), 0);
  EXPECT_NE(transport->Open(DrivePath(swapNumber), error), nullptr) << "swap turned off";
}

// The root file system: a child process whose root is the file system of the
// "system" disk (with the guest's /proc, /sys and /dev inside it) must find that
// disk refused, exactly as the PC's own root disk.
TEST_F(KernelGuardAndLock, TheDiskHoldingTheRootFileSystemIsNeverOpenedOrLocked) {
  const std::string sys = rig::DiskNameOfSerial("RIGSYS");
  ASSERT_FALSE(sys.empty());
  ASSERT_TRUE(MakeExt4("/dev/" + sys));
  const std::string root = "/tmp/sysroot";
  ASSERT_TRUE(Mount("/dev/" + sys, root));
  for (const char* dir : {"proc", "sys", "dev"}) {
    fs::create_directories(root + "/" + dir);
    ASSERT_EQ(::mount(("/" + std::string(dir)).c_str(), (root + "/" + dir).c_str(), nullptr, MS_BIND, nullptr), 0);
  }
  const int number = DriveNumberOf(sys);
  ASSERT_GE(number, 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) ::_exit(10);
    plat::SgIoTransport transport{plat::SgIoOptions{}};
    uint32_t error = 0;
    if (transport.Open(DrivePath(number), error) != nullptr) ::_exit(11);
    if (error != plat::kErrorAccessDenied) ::_exit(12);
    plat::DiskVolumeLock lock;
    if (lock.Lock(sys)) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no chroot, 11 opened, 12 other error, 13 locked";
  EXPECT_TRUE(IsMountPoint(root, "/dev/" + sys));
  for (const char* dir : {"proc", "sys", "dev"}) EXPECT_EQ(::umount((root + "/" + dir).c_str()), 0);
  EXPECT_EQ(::umount(root.c_str()), 0);
}

TEST_F(KernelGuardAndLock, TheLockUnmountsExactlyTheSlotDisksOwnMountsHoldsTheDiskAndLetsItGo) {
  ASSERT_TRUE(WritePartitions(slot_, {{2048, 32768}, {34816, 65536}}));
  const std::string p1 = "/dev/" + slot_ + "1", p2 = "/dev/" + slot_ + "2";
  ASSERT_TRUE(MakeExt4(p1));
  ASSERT_TRUE(MakeExt4(p2));
  ASSERT_TRUE(MakeExt4("/dev/" + tool_));
  // p1 at /tmp/slot/a, p2 nested below it at /tmp/slot/a/inner; the tool disk
  // (not the slot's) mounted beside them and, for the first try, over p2.
  const std::string a = "/tmp/slot/a", inner = "/tmp/slot/a/inner", beside = "/tmp/slot/beside";
  ASSERT_TRUE(Mount(p1, a));
  ASSERT_TRUE(Mount(p2, inner));
  ASSERT_TRUE(Mount("/dev/" + tool_, beside));
  ASSERT_TRUE(Mount("/dev/" + tool_, inner));

  {
    plat::DiskVolumeLock lock;
    EXPECT_FALSE(lock.Lock(slot_)) << "a file system mounted over the slot's must not be unmounted in its place";
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_TRUE(IsMountPoint(inner, "/dev/" + tool_));
  }
  ASSERT_EQ(::umount(inner.c_str()), 0);  // the over-mount goes
  ASSERT_TRUE(IsMountPoint(inner, p2));
  ASSERT_TRUE(IsMountPoint(a, p1));

  plat::DiskVolumeLock lock;
  ASSERT_TRUE(lock.Lock(slot_)) << lock.LastReason();
  EXPECT_TRUE(lock.IsHeld());
  EXPECT_FALSE(IsMountPoint(inner, ""));
  EXPECT_FALSE(IsMountPoint(a, ""));
  EXPECT_TRUE(IsMountPoint(beside, "/dev/" + tool_)) << "another disk's mount stays";
  // Held: no part of the disk can be mounted.
  EXPECT_FALSE(Mount(p1, a));
  EXPECT_EQ(errno, EBUSY);

  lock.Release();
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_TRUE(Mount(p1, a)) << std::strerror(errno);
  EXPECT_TRUE(Mount(p2, inner)) << std::strerror(errno);
  EXPECT_EQ(::umount(inner.c_str()), 0);
  EXPECT_EQ(::umount(a.c_str()), 0);
  EXPECT_EQ(::umount(beside.c_str()), 0);
}

// Partition 2 is unmounted first (mounted later, on the same depth); partition 1
// is busy (this process keeps a file open on it): the lock is refused, says it is
// busy and by whom, and partition 2 is mounted again with its own options.
TEST_F(KernelGuardAndLock, ALockRefusedOnABusyPartitionSaysSoAndMountsAgainWhatItUnmounted) {
  ASSERT_TRUE(WritePartitions(slot_, {{2048, 32768}, {34816, 65536}}));
  const std::string p1 = "/dev/" + slot_ + "1", p2 = "/dev/" + slot_ + "2";
  ASSERT_TRUE(MakeExt4(p1));
  ASSERT_TRUE(MakeExt4(p2));
  const std::string one = "/tmp/busy/p1", two = "/tmp/busy/p2";
  ASSERT_TRUE(Mount(p1, one));
  fs::create_directories(two);
  ASSERT_EQ(::mount(p2.c_str(), two.c_str(), "ext4", MS_RDONLY | MS_NOEXEC, "errors=remount-ro"), 0)
      << std::strerror(errno);
  const std::string optionsBefore = MountOptionsAt(two);
  const int held = ::open((one + "/held").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);

  {
    plat::DiskVolumeLock lock;
    EXPECT_FALSE(lock.Lock(slot_));
    EXPECT_FALSE(lock.IsHeld());
    const std::string reason = lock.LastReason();
    EXPECT_NE(reason.find("busy"), std::string::npos) << reason;
    EXPECT_NE(reason.find("pid " + std::to_string(::getpid())), std::string::npos) << "the holder: " << reason;
  }
  EXPECT_TRUE(IsMountPoint(one, p1));
  EXPECT_TRUE(IsMountPoint(two, p2)) << "what the refused lock unmounted is given back";
  EXPECT_EQ(MountOptionsAt(two), optionsBefore);

  ::close(held);
  EXPECT_EQ(::umount(two.c_str()), 0);
  EXPECT_EQ(::umount(one.c_str()), 0);
}

// A file system on the whole slot disk, mounted only in the mount namespace of
// another process (a service with private mounts): this process's mount table
// shows nothing, the kernel keeps the disk in use. The lock must not take it
// for a disk without volume.
TEST_F(KernelGuardAndLock, AWholeDiskMountedOnlyInAnotherMountNamespaceIsBusyNotWithoutVolume) {
  ASSERT_TRUE(ClearPartitions(slot_));
  const std::string node = "/dev/" + slot_;
  ASSERT_TRUE(MakeExt4(node));
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(10);
    ::mkdir("/tmp/otherns", 0755);
    if (::mount(node.c_str(), "/tmp/otherns", "ext4", 0, nullptr) != 0) ::_exit(11);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(12);
    [[maybe_unused]] const ssize_t end = ::read(done[0], &byte, 1);  // until the parent is done
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char byte = 0;
  const bool mounted = ::read(ready[0], &byte, 1) == 1;
  std::string reason;
  bool locked = false;
  if (mounted) {
    EXPECT_FALSE(IsMountPoint("/tmp/otherns", "")) << "the mount is not in this namespace";
    plat::DiskVolumeLock lock;
    locked = lock.Lock(slot_);
    reason = lock.LastReason();
  }
  ::close(done[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(mounted) << "the other namespace's mount failed, status " << status << " (10 unshare, 11 mount)";
  EXPECT_FALSE(locked);
  EXPECT_EQ(reason.find("no volume"), std::string::npos) << reason;
  EXPECT_NE(reason.find("busy"), std::string::npos) << reason;
}

}  // namespace
