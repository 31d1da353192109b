// Storage device number and drive geometry: through the scripted transport, and
// end to end through the SG_IO transport on a fixture sysfs tree.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "device/DriveHelpers.h"
#include "platform/DiskLink.h"
#include "platform/MockTransport.h"
#include "platform/SgIoTransport.h"
#include "platform/TransportRegistry.h"
#include "support/ScopedMockTransport.h"
#include "support/TempDir.h"

namespace {

const std::string kDrive2 = "\\\\.\\PhysicalDrive2";

TEST(DriveHelpersTest, DeviceNumberIsGivenOrMinusOne) {
  testsupport::ScopedMockTransport mock;
  mock->SetDeviceNumber(kDrive2, 2);
  // The variable starts at 0 before each call, so the -1 expected after a failure can only have
  // been written by that call.
  int number = 0;
  EXPECT_TRUE(GetStorageDeviceNumber(kDrive2, number));
  EXPECT_EQ(number, 2);
  number = 0;
  EXPECT_FALSE(GetStorageDeviceNumber("\\\\.\\PhysicalDrive9", number));
  EXPECT_EQ(number, -1);
  number = 0;
  EXPECT_FALSE(GetStorageDeviceNumber("", number));
  EXPECT_EQ(number, -1);
}

TEST(DriveHelpersTest, GeometryFillsThe40ByteRecordWithTheDiskSizeAtByte24) {
  testsupport::ScopedMockTransport mock;
  plat::DiskGeometry geometry;
  geometry.cylinders = 0x0102;
  geometry.mediaType = 12;
  geometry.tracksPerCylinder = 255;
  geometry.sectorsPerTrack = 63;
  geometry.bytesPerSector = 512;
  // 0x1DCD650000 is 128,000,000,000, too large for 32 bits. Stored low byte first, it appears at
  // byte 24 as 00 00 65 CD 1D 00 00 00, so a size cut to 32 bits would lose the 1D.
  geometry.diskSize = 0x0000001DCD650000LL;  // 128 GB
  mock->SetGeometry(kDrive2, geometry);
  uint8_t buffer[40];
  // The 0xCC fill shows that all 40 bytes are written, including the eight zeros after the disk
  // size.
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_NE(GetDriveGeometryEx(kDrive2, buffer), 0);
  EXPECT_EQ(plat::HexText(buffer, 40),
            "02 01 00 00 00 00 00 00 0C 00 00 00 FF 00 00 00 3F 00 00 00 00 02 00 00 "
            "00 00 65 CD 1D 00 00 00 00 00 00 00 00 00 00 00");

  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_EQ(GetDriveGeometryEx("\\\\.\\PhysicalDrive9", buffer), 0);
  EXPECT_EQ(GetDriveGeometryEx(kDrive2, nullptr), 0);
  // The call for the unknown drive had this buffer, so a failed call must leave the caller's
  // memory untouched.
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xCC);
}

// A tester board (sda) and a bridge disk (sdb) behind the system disk.
TEST(DriveHelpersTest, LinuxNumbersAndSizesMatchForDrivePathsAndLinks) {
  namespace fs = std::filesystem;
  testsupport::TempDir dir;
  const std::string sys = dir.path() + "/sys";
  // Builds one disk the way sysfs shows it: a block folder with its sector count, a "device" link
  // two levels up to the parent device, and a relative link in /sys/block.
  auto addDisk = [&sys](const std::string& name, const std::string& parent, const char* sectors) {
    const std::string block = sys + "/devices/" + parent + "/block/" + name;
    fs::create_directories(block);
    std::ofstream(block + "/size") << sectors << "\n";
    fs::create_directory_symlink("../..", block + "/device");
    fs::create_directories(sys + "/block");
    fs::create_directory_symlink(fs::relative(block, sys + "/block"), sys + "/block/" + name);
  };
  addDisk("nvme0n1", "pci0000:00/nvme/nvme0", "1000");
  addDisk("sda", "pci0000:00/usb1/1-1/host6/target6:0:0/6:0:0:0", "2000");
  addDisk("sdb", "pci0000:00/usb1/1-2/host7/target7:0:0/7:0:0:0", "250069680");

  // The earlier transport is kept and put back at the end, so later tests do not run on this
  // fixture tree.
  auto previous = plat::SwapTransport(std::make_shared<plat::SgIoTransport>(plat::SgIoOptions{sys, dir.path()}));
  const std::string link = plat::DiskLinkForDisk(sys, "sdb");
  // -5 is neither a disk number used here nor the failure value -1. The expected numbers are
  // nvme0n1 0, sda 1 and sdb 2.
  int number = -5;
  EXPECT_TRUE(GetStorageDeviceNumber(link, number));
  EXPECT_EQ(number, 2);
  EXPECT_TRUE(GetStorageDeviceNumber("\\\\.\\PhysicalDrive1", number));
  EXPECT_EQ(number, 1);
  DiskGeometryExRecord record;
  EXPECT_NE(GetDriveGeometryEx(link, &record), 0);
  // The size file counts 512-byte sectors: 250069680 * 512 = 128,035,676,160 bytes. The LL suffix
  // keeps the product in 64 bits.
  EXPECT_EQ(record.DiskSize, 250069680LL * 512);
  EXPECT_EQ(GetDriveGeometryEx("NULL", &record), 0);
  plat::SwapTransport(previous);
}

}  // namespace
