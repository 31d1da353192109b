// The Linux SG_IO transport on what runs without hardware: the request it builds,
// its error table, the resolution of drive numbers and disk links to SCSI generic
// nodes in a fixture tree, and the refusals it makes before any I/O.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SysfsFixture.h"
#include "platform/DiskGuard.h"
#include "platform/DiskLink.h"
#include "platform/LinuxErrors.h"
#include "platform/SgIoRequest.h"
#include "platform/SgIoTransport.h"
#include "platform/SysfsDisk.h"

namespace {

using plat::DataDirection;
using plat::ScsiRequest;
using sysfsfixture::DiskSpec;
using sysfsfixture::SysfsTree;

// Fills the first 12 bytes of the command block and leaves cdbLength at its default, which the
// header test expects to come out as 16. The request holds only a pointer to the data, so the
// caller's buffer must outlive it.
ScsiRequest Request(DataDirection direction, uint8_t* data, uint32_t length, uint32_t timeout = 900) {
  ScsiRequest request;
  const uint8_t cdb[] = {0x08, 0xF2, 0x71, 0x01, 0xEC, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0x01};
  std::memcpy(request.cdb, cdb, sizeof cdb);
  request.direction = direction;
  request.data = data;
  request.length = length;
  request.timeoutSeconds = timeout;
  return request;
}

TEST(TransportSgIoTest, RequestCarriesBlockDirectionBufferAndTimeOutInMilliseconds) {
  uint8_t buffer[512];
  uint8_t sense[plat::kSgSenseSize];
  struct Case {
    DataDirection direction;
    uint32_t length;
    int sgDirection;
    bool buffer;
  };
  // The direction alone does not decide: the last row asks for In with length 0 and must come out
  // as SG_DXFER_NONE with a null dxferp, although the request carries a buffer pointer.
  const Case cases[] = {
      {DataDirection::In, 512, SG_DXFER_FROM_DEV, true},
      {DataDirection::Out, 512, SG_DXFER_TO_DEV, true},
      {DataDirection::None, 0, SG_DXFER_NONE, false},
      {DataDirection::In, 0, SG_DXFER_NONE, false},
  };
  for (const Case& c : cases) {
    ScsiRequest request = Request(c.direction, buffer, c.length);
    sg_io_hdr_t header;
    // The 0xCC fill exposes a field the builder does not write: an unset flags would read
    // 0xCCCCCCCC and an unset iovec_count 0xCCCC, not 0.
    std::memset(&header, 0xCC, sizeof header);
    plat::BuildSgIoHeader(request, sense, header);
    EXPECT_EQ(header.interface_id, 'S');
    EXPECT_EQ(header.cmd_len, 16);
    EXPECT_EQ(header.cmdp, request.cdb);
    EXPECT_EQ(header.dxfer_direction, c.sgDirection);
    EXPECT_EQ(header.dxfer_len, c.length);
    EXPECT_EQ(header.dxferp, c.buffer ? buffer : nullptr);
    EXPECT_EQ(header.sbp, sense);
    EXPECT_EQ(header.mx_sb_len, plat::kSgSenseSize);
    EXPECT_EQ(header.timeout, 900000u);
    EXPECT_EQ(header.flags, 0u);
    EXPECT_EQ(header.iovec_count, 0);
  }
  sg_io_hdr_t header;
  // Times 1000 this does not fit in 32 bits and would wrap to 4294966296, only 999 below the cap,
  // so the comparison has to be exact.
  ScsiRequest longWait = Request(DataDirection::None, nullptr, 0, 0xFFFFFFFFu);
  plat::BuildSgIoHeader(longWait, sense, header);
  EXPECT_EQ(header.timeout, 0xFFFFFFFFu);  // capped, not wrapped
}

TEST(TransportSgIoTest, OutcomeTakesHostThenDriverStatusAndPassesTheScsiStatus) {
  struct Case {
    uint16_t host;
    uint16_t driver;
    uint8_t status;
    uint32_t osError;
  };
  // Rows read host, driver, status, expected number. A non-zero host status decides alone: 0x07
  // with driver 0x06 gives 31, where driver 0x06 by itself gives 121. In the driver status the
  // sense bit 0x08 is no error: 0x08 gives 0, and 0x0E, which is 0x08 | 0x06, gives 121 like 0x06.
  const Case cases[] = {
      {0x00, 0x00, 0x00, 0},    {0x00, 0x08, 0x02, 0},  // CHECK CONDITION with sense: a device answer
      {0x03, 0x00, 0x00, 121},  {0x01, 0x00, 0x00, 1167}, {0x07, 0x06, 0x00, 31},  // host wins over driver
      {0x00, 0x06, 0x00, 121},  {0x00, 0x01, 0x00, 31},   {0x00, 0x05, 0x00, 87},
      {0x00, 0x04, 0x00, 1117}, {0x10, 0x00, 0x00, 1117}, {0x00, 0x0E, 0x00, 121},  // sense flag + time-out
  };
  for (const Case& c : cases) {
    sg_io_hdr_t header = {};
    uint8_t sense[plat::kSgSenseSize] = {0x70, 0x00, 0x05};
    header.host_status = c.host;
    header.driver_status = c.driver;
    header.status = c.status;
    header.sb_len_wr = 18;
    plat::ScsiResult result = plat::InterpretSgIoHeader(header, sense);
    EXPECT_EQ(result.osError, c.osError) << "host " << c.host << " driver " << c.driver;
    // A CHECK CONDITION counts as succeeded, because the device did answer. A caller has to look
    // at scsiStatus as well to know whether the command itself worked.
    EXPECT_EQ(result.succeeded, c.osError == 0);
    EXPECT_EQ(result.scsiStatus, c.status);
    // The sense data is cut to the 18 bytes that sb_len_wr reports. This is an ASSERT because a
    // shorter vector would make the index below run out of range.
    ASSERT_EQ(result.sense.size(), 18u);
    EXPECT_EQ(result.sense[2], 0x05);
  }
}

// A command that may have reached the device could run twice if it were sent again, so notStarted
// is true only for outcomes that hand it back untouched. Aborts, resets, time-outs and a plain
// success give false.
TEST(TransportSgIoTest, OnlyRequestsSentBackUnstartedMayBeSentAgain) {
  struct Case {
    uint16_t host;
    uint16_t driver;
    bool notStarted;
  };
  const Case cases[] = {
      {0x02, 0x00, true},  {0x0C, 0x00, true},  {0x0D, 0x00, true},  {0x00, 0x01, true},   // busy, requeued
      {0x05, 0x00, false}, {0x08, 0x00, false}, {0x07, 0x00, false}, {0x0E, 0x00, false},  // abort, reset, error
      {0x03, 0x00, false}, {0x0B, 0x00, false}, {0x00, 0x02, false}, {0x00, 0x00, false},
  };
  for (const Case& c : cases) {
    sg_io_hdr_t header = {};
    header.host_status = c.host;
    header.driver_status = c.driver;
    EXPECT_EQ(plat::InterpretSgIoHeader(header, nullptr).notStarted, c.notStarted)
        << "host " << c.host << " driver " << c.driver;
  }
  for (int error : {EAGAIN, EBUSY}) EXPECT_TRUE(plat::ErrnoLeftRequestUnstarted(error)) << error;
  for (int error : {EINTR, EIO, ETIMEDOUT, ENODEV, EINVAL})
    EXPECT_FALSE(plat::ErrnoLeftRequestUnstarted(error)) << error;
}

TEST(TransportSgIoTest, TheResidualOfADataPhaseIsCarried) {
  struct Case {
    int direction;
    unsigned length;
    int resid;
    uint32_t residual;
  };
  // The residual is kept between 0 and the transfer length, so length minus residual cannot wrap.
  // A resid of 900 for 512 bytes becomes 512, -3 becomes 0, and the 7 reported without a data
  // phase is dropped.
  const Case cases[] = {
      {SG_DXFER_FROM_DEV, 512, 12, 12}, {SG_DXFER_TO_DEV, 4096, 4096, 4096}, {SG_DXFER_FROM_DEV, 512, 0, 0},
      {SG_DXFER_NONE, 0, 7, 0},         {SG_DXFER_FROM_DEV, 512, 900, 512},  {SG_DXFER_FROM_DEV, 512, -3, 0},
  };
  for (const Case& c : cases) {
    sg_io_hdr_t header = {};
    header.dxfer_direction = c.direction;
    header.dxfer_len = c.length;
    header.resid = c.resid;
    EXPECT_EQ(plat::InterpretSgIoHeader(header, nullptr).residual, c.residual) << c.resid;
  }
}

TEST(TransportSgIoTest, ErrnoTableGivesTheWindowsNumbersTheToolRetriesAndPrints) {
  struct Case {
    int error;
    uint32_t windows;
  };
  // EBUSY, EAGAIN, EIO and EINTR share the number 31, so the number alone cannot tell whether a
  // request may be sent again. ErrnoLeftRequestUnstarted is what separates the first two from the
  // others.
  const Case cases[] = {
      {0, 0},       {ENOENT, 2},      {EACCES, 5},    {EPERM, 5},    {EROFS, 5},        {ENOMEM, 8},   {EBUSY, 31},
      {EAGAIN, 31}, {EIO, 31},        {EINTR, 31},    {ENOTTY, 1},   {EINVAL, 87},      {EFAULT, 87},  {EOVERFLOW, 87},
      {E2BIG, 87},  {ETIMEDOUT, 121}, {ENODEV, 1167}, {ENXIO, 1167}, {ENOMEDIUM, 1167}, {EPIPE, 1117}, {ENOSPC, 1117},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::WindowsErrorFromErrno(c.error), c.windows) << "errno " << c.error;
  // The index is the host status: entry 3 is 121 and entry 16 (0x10) is 1117, in agreement with
  // the outcome test above.
  const uint32_t host[] = {0, 1167, 31, 121, 1167, 31, 31, 31, 31, 31, 1117, 31, 31, 31, 31, 1167, 1117};
  for (uint16_t h = 0; h < sizeof host / sizeof host[0]; ++h)
    EXPECT_EQ(plat::WindowsErrorFromHostStatus(h), host[h]) << "host status " << h;
}

TEST(TransportSgIoTest, SysfsGivesTheGenericNodeTransferLimitAndSize) {
  SysfsTree tree;
  // Both limits are set and differ, which shows the one that is used: 120 KiB from maxHwSectorsKb,
  // not 64 KiB. The next disk sets only maxSectorsKb and falls back to it.
  const std::string modern = tree.Add({.name = "sda",
                                       .sg = "sg3",
                                       .sizeSectors = 1000,
                                       .maxHwSectorsKb = 120,
                                       .maxSectorsKb = 64,
                                       .logicalBlockSize = 4096,
                                       .removable = true});
  const std::string old = tree.Add({.name = "sdb",
                                    .parent = "pci0000:00/x/host2/target2:0:0/2:0:0:0",
                                    .sg = "sg4",
                                    .oldSgLayout = true,
                                    .maxSectorsKb = 64});
  const std::string none = tree.Add({.name = "nvme0n1", .parent = "pci0000:00/nvme/nvme0"});
  EXPECT_EQ(plat::ScsiGenericNameOf(modern), "sg3");
  EXPECT_EQ(plat::ScsiGenericNameOf(tree.sys() + "/block/sda"), "sg3");
  EXPECT_EQ(plat::ScsiGenericNameOf(old), "sg4");
  EXPECT_EQ(plat::ScsiGenericNameOf(none), "");
  EXPECT_EQ(plat::MaxTransferBytesOf(modern), 120u * 1024);
  EXPECT_EQ(plat::MaxTransferBytesOf(old), 64u * 1024);
  EXPECT_EQ(plat::MaxTransferBytesOf(none), 0u);
  // The size counts units of 512 bytes whatever the logical block size is: 1000 * 512 = 512000,
  // not 1000 * 4096 = 4096000.
  EXPECT_EQ(plat::DiskSizeBytesOf(modern), 512000);
  EXPECT_EQ(plat::LogicalBlockSizeOf(modern), 4096u);
  EXPECT_EQ(plat::LogicalBlockSizeOf(none), 512u);
  EXPECT_TRUE(plat::IsRemovableDisk(modern));
  EXPECT_FALSE(plat::IsRemovableDisk(old));
  EXPECT_EQ(plat::DiskSizeBytesOf(tree.sys() + "/block/sdq"), -1);
}

// The tests use the drive numbers of these disks literally: nvme0n1 is 0, sda 1, sdb 2 and sdc 3,
// so another disk here can shift them. The transport is constructed before the constructor body
// adds the disks, so it can only find them when a call asks for one.
class SgIoTransportTest : public ::testing::Test {
 protected:
  SgIoTransportTest() {
    tree.Add({.name = "nvme0n1", .parent = "pci0000:00/nvme/nvme0", .sizeSectors = 1000000});
    tree.Add({.name = "sda", .sg = "sg0", .maxHwSectorsKb = 128});  // tester board, drive 1
    bridgeBlock = tree.Add({.name = "sdb",
                            .parent = "pci0000:00/usb2/2-1/2-1:1.0/host7/target7:0:0/7:0:0:0",
                            .sg = "sg1",
                            .sizeSectors = 2000,
                            .maxHwSectorsKb = 64});
    tree.Add({.name = "sdc", .parent = "pci0000:00/usb3/3-1/3-1:1.0/host8/target8:0:0/8:0:0:0"});  // no generic node
  }
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& error) {
    return transport.Open(path, error);
  }
  // Stays ahead of transport, whose initialiser reads tree.sys() and tree.dev(): members are
  // initialised in the order of their declaration.
  SysfsTree tree;
  sysfsfixture::ScopedGuardFacts guard{""};  // nothing mounted, no swap
  std::string bridgeBlock;
  plat::SgIoTransport transport{plat::SgIoOptions{tree.sys(), tree.dev()}};
};

TEST_F(SgIoTransportTest, PhysicalDriveOpensTheGenericNodeAndReachesTheKernelRequest) {
  uint32_t error = 99;
  auto handle = Open("\\\\.\\PhysicalDrive1", error);
  ASSERT_TRUE(handle);
  EXPECT_EQ(error, 0u);
  uint8_t buffer[512];
  // The fixture's node is a plain file: the request gets as far as the kernel,
  // which answers ENOTTY (not a SCSI generic node).
  plat::ScsiResult result = handle->Send(Request(DataDirection::In, buffer, 512));
  // Refusals made before the ioctl carry other numbers, such as kErrorNotSupported or
  // kErrorInvalidParameter. This one is the translation of ENOTTY and so shows that the request
  // got past those checks.
  EXPECT_EQ(result.osError, plat::kErrorInvalidFunction);
  EXPECT_FALSE(result.succeeded);
}

TEST_F(SgIoTransportTest, OpenFailuresHaveTheirOwnErrors) {
  uint32_t error = 0;
  EXPECT_FALSE(Open("\\\\.\\PhysicalDrive9", error));
  EXPECT_EQ(error, plat::kErrorFileNotFound);
  EXPECT_FALSE(Open("\\\\.\\PhysicalDrive0", error));  // NVMe: not below a USB port
  EXPECT_EQ(error, plat::kErrorAccessDenied);
  EXPECT_FALSE(Open("\\\\.\\PhysicalDrive3", error));  // sdc: sg driver not bound
  EXPECT_EQ(error, plat::kErrorNotSupported);
  EXPECT_FALSE(Open("NULL", error));
  EXPECT_EQ(error, plat::kErrorFileNotFound);
  EXPECT_FALSE(Open(plat::MakeDiskLink(tree.sys() + "/devices/pci0000:00/usb2/2-9/block/sdx"), error));
  EXPECT_EQ(error, plat::kErrorFileNotFound);  // the disk has left
  // The tree still lists sg0 for sda and only the node is gone, so the failure comes from the
  // node, not from the drive number. It stands last because drive 1 cannot be opened afterwards.
  std::filesystem::remove(tree.dev() + "/sg0");
  EXPECT_FALSE(Open("\\\\.\\PhysicalDrive1", error));
  EXPECT_EQ(error, plat::kErrorFileNotFound);
}

TEST_F(SgIoTransportTest, ANodeThatIsNotTheDisksGenericDeviceIsClosedAgain) {
  namespace fs = std::filesystem;
  struct Case {
    const char* why;
    std::function<void(const std::string& node)> misconfigure;
  };
  // Something exists under the name sg0 in each round, so finding the node is not enough. Open has
  // to compare what the node is with what sysfs says of sg0, and a character device with another
  // number is refused too.
  const Case cases[] = {
      {"a plain file", [](const std::string& node) { SysfsTree::Write(node, ""); }},
      {"another character device (/dev/zero for /dev/null's number)",
       [](const std::string& node) { fs::create_symlink("/dev/zero", node); }},
      {"a link to a folder", [this](const std::string& node) { fs::create_directory_symlink(tree.dev(), node); }},
  };
  for (const Case& c : cases) {
    const std::string node = tree.dev() + "/sg0";
    // For a symbolic link, remove deletes the link and not its target, so the link to /dev/zero
    // from the second round goes without touching the device.
    fs::remove(node);
    c.misconfigure(node);
    uint32_t error = 0;
    EXPECT_FALSE(Open("\\\\.\\PhysicalDrive1", error)) << c.why;
    EXPECT_NE(error, 0u) << c.why;
  }
}

TEST_F(SgIoTransportTest, DisksThePcRunsOnAreNeverOpened) {
  // sda (drive 1) is below a USB port; give it the root file system, then the
  // tool's folder, then an active swap partition.
  namespace fs = std::filesystem;
  const std::string sdaDir = tree.sys() + "/block/sda";
  fs::create_directories(sdaDir + "/sda1");
  SysfsTree::Write(sdaDir + "/sda1/partition", "1");
  testsupport::TempDir scratch;
  struct Case {
    const char* mounts;
    std::vector<std::string> swaps;
  };
  // In the second row root is on the NVMe disk, but the kept path /home/line/Ferrodan lies below
  // /home on sda1, and that is enough to refuse sda. In the third row only the swap list names it.
  const Case cases[] = {
      {"/dev/sda1 / ext4 rw 0 0\n", {}},
      {"/dev/nvme0n1 / ext4 rw 0 0\n/dev/sda1 /home ext4 rw 0 0\n", {}},  // the tool's folder below /home
      {"/dev/nvme0n1 / ext4 rw 0 0\n", {"/dev/sda1"}},
  };
  for (const Case& c : cases) {
    scratch.write("mounts", c.mounts);
    // The source is global and the lambda refers to scratch and c, so it must be put back before
    // the round ends. The checks are EXPECT for that reason: an ASSERT would return from the test
    // and skip the restore.
    auto previous = plat::SwapDiskGuardFactsSource([&] {
      plat::DiskGuardFacts facts;
      facts.mounts = plat::ReadMountTable(scratch.file("mounts"));
      facts.swaps = c.swaps;
      facts.keepPaths = {"/", "/home/line/Ferrodan"};
      return facts;
    });
    uint32_t error = 0;
    EXPECT_FALSE(Open("\\\\.\\PhysicalDrive1", error)) << c.mounts;
    EXPECT_EQ(error, plat::kErrorAccessDenied) << c.mounts;
    plat::SwapDiskGuardFactsSource(previous);
  }
  // The same drive opens with the fixture's facts back in place, so the refusals came from the
  // facts, and Open asks for these anew.
  uint32_t error = 0;
  EXPECT_TRUE(Open("\\\\.\\PhysicalDrive1", error));  // the fixture's own facts: nothing of the PC on it
}

TEST_F(SgIoTransportTest, IdentityNamesTheDeviceFolderAndModelAndFindsTheDiskAgain) {
  namespace fs = std::filesystem;
  // The model is padded with blanks to 16 characters, as SCSI inquiry data is; the identity has to
  // hold it without them.
  SysfsTree::Write(fs::canonical(tree.sys() + "/block/sda/device").string() + "/model", "SATA3-TESTER    ");
  plat::DiskIdentity identity;
  uint32_t error = 0;
  ASSERT_TRUE(transport.QueryIdentity("\\\\.\\PhysicalDrive1", identity, error));
  EXPECT_EQ(identity.devicePath, fs::canonical(tree.sys() + "/block/sda/device").string());
  EXPECT_EQ(identity.product, "SATA3-TESTER");
  EXPECT_EQ(transport.PathOfIdentity(identity), "\\\\.\\PhysicalDrive1");
  auto handle = Open("\\\\.\\PhysicalDrive1", error);
  ASSERT_TRUE(handle);
  plat::DiskIdentity held;
  ASSERT_TRUE(handle->Identity(held));
  EXPECT_EQ(held, identity);

  // Same device folder, other product: both parts must match, or another disk plugged into the
  // same port would be taken for the tester.
  plat::DiskIdentity other = identity;
  other.product = "Flash Disk";
  EXPECT_EQ(transport.PathOfIdentity(other), "");
  EXPECT_FALSE(transport.QueryIdentity("\\\\.\\PhysicalDrive9", identity, error));
}

TEST_F(SgIoTransportTest, BridgeOpenedThroughItsLinkRefusesTesterBoardBlocksWithoutIo) {
  uint32_t error = 0;
  const std::string link = plat::DiskLinkForDisk(tree.sys(), "sdb");
  auto bridge = Open(link, error);
  ASSERT_TRUE(bridge) << link;
  uint8_t buffer[528] = {};
  ScsiRequest boardPage = Request(DataDirection::In, buffer, 528);
  boardPage.cdb[2] = 0xA0;
  plat::ScsiResult refused = bridge->Send(boardPage);
  // Had the block reached the kernel, the answer would be kErrorInvalidFunction, as for the ATA
  // block below. This number shows that the handle refused it by itself.
  EXPECT_EQ(refused.osError, plat::kErrorNotSupported);
  EXPECT_FALSE(refused.succeeded);
  // An ATA PASS-THROUGH block goes on to the kernel (ENOTTY from the fixture file).
  ScsiRequest passThrough = Request(DataDirection::In, buffer, 512);
  // ATA PASS-THROUGH (12) with command EC, IDENTIFY DEVICE, for one sector, which matches the
  // length of 512. All 16 bytes are copied, so none of the 08 F2 block stays behind.
  const uint8_t a1[] = {0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0, 0, 0, 0, 0, 0};
  std::memcpy(passThrough.cdb, a1, 16);
  EXPECT_EQ(bridge->Send(passThrough).osError, plat::kErrorInvalidFunction);
  // Toward a tester board the same 08 F2 block is the board's own command.
  auto board = Open("\\\\.\\PhysicalDrive1", error);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->Send(boardPage).osError, plat::kErrorInvalidFunction);
}

TEST_F(SgIoTransportTest, TransfersBeyondTheDeviceMaximumFailBeforeAnyIo) {
  uint32_t error = 0;
  auto handle = Open("\\\\.\\PhysicalDrive1", error);  // 128 KiB
  ASSERT_TRUE(handle);
  // Larger than the lengths sent below, so the refusal comes from the device limit and not from
  // the buffer: 131072 bytes pass, 131584 do not.
  std::vector<uint8_t> buffer(256 * 1024);
  EXPECT_EQ(handle->Send(Request(DataDirection::In, buffer.data(), 128 * 1024 + 512)).osError,
            plat::kErrorInvalidParameter);
  EXPECT_EQ(handle->Send(Request(DataDirection::In, buffer.data(), 128 * 1024)).osError,
            plat::kErrorInvalidFunction);  // allowed: reaches the kernel
  EXPECT_EQ(handle->Send(Request(DataDirection::Out, nullptr, 512)).osError, plat::kErrorInvalidParameter);
  ScsiRequest tooLong = Request(DataDirection::None, nullptr, 0);
  tooLong.cdbLength = 17;
  EXPECT_EQ(handle->Send(tooLong).osError, plat::kErrorInvalidParameter);
}

TEST_F(SgIoTransportTest, DeviceNumberAndGeometryFollowTheNumberingForBothPathForms) {
  uint32_t number = 0, error = 0;
  EXPECT_TRUE(transport.QueryDeviceNumber("\\\\.\\PhysicalDrive2", number, error));
  EXPECT_EQ(number, 2u);
  EXPECT_TRUE(transport.QueryDeviceNumber(plat::DiskLinkForDisk(tree.sys(), "sdb"), number, error));
  EXPECT_EQ(number, 2u);
  EXPECT_FALSE(transport.QueryDeviceNumber("\\\\.\\PhysicalDrive7", number, error));
  EXPECT_EQ(error, plat::kErrorFileNotFound);
  EXPECT_FALSE(transport.QueryDeviceNumber("NULL", number, error));

  plat::DiskGeometry geometry;
  // Drive 0 can be queried although Open refuses it: the USB rule applies to opening a disk for
  // commands, not to reading its size.
  ASSERT_TRUE(transport.QueryGeometry("\\\\.\\PhysicalDrive0", geometry, error));
  EXPECT_EQ(geometry.diskSize, 512000000);
  EXPECT_EQ(geometry.bytesPerSector, 512u);
  EXPECT_EQ(geometry.tracksPerCylinder, 255u);
  EXPECT_EQ(geometry.sectorsPerTrack, 63u);
  // The geometry is derived from the size: 255 * 63 * 512 = 8225280 bytes make a cylinder, and
  // 512000000 / 8225280 gives 62 whole ones. The remainder is dropped, so only diskSize is exact.
  EXPECT_EQ(geometry.cylinders, 512000000 / (255 * 63 * 512));
  EXPECT_EQ(geometry.mediaType, 12u);
  ASSERT_TRUE(transport.QueryGeometry(plat::DiskLinkForDisk(tree.sys(), "sdb"), geometry, error));
  EXPECT_EQ(geometry.diskSize, 2000 * 512);
}

}  // namespace
