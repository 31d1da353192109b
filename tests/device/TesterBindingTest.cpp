// Tester slots stay on their own boards while drive numbers move: on a fixture
// sysfs tree opened through the Linux transport, boards are bound as discovery
// binds them, then one board leaves and a USB stick arrives before the next
// command of every slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/DriveCommand.h"
#include "device/TesterBinding.h"
#include "platform/DriveNumbering.h"
#include "platform/SgIoTransport.h"
#include "platform/SysfsFixture.h"
#include "platform/TransportRegistry.h"

namespace {

namespace fs = std::filesystem;
using sysfsfixture::SysfsTree;

std::string Unit(int port) {
  const std::string p = std::to_string(port), h = std::to_string(5 + port);
  return "pci0000:00/0000:00:14.0/usb1/1-" + p + "/1-" + p + ":1.0/host" + h + "/target" + h + ":0:0/" + h + ":0:0:0";
}

class TesterBindingTest : public ::testing::Test {
 protected:
  TesterBindingTest() {
    tree_.Add({.name = "nvme0n1", .parent = "pci0000:00/nvme/nvme0"});
    AddDisk("sda", 1, "sg0", "SATA3-TESTER");  // slot boards on drives 1, 2, 3
    AddDisk("sdb", 2, "sg1", "SATA3-TESTER");
    AddDisk("sdc", 3, "sg2", "SATA3-TESTER");
    previous_ = plat::SwapTransport(std::make_shared<plat::SgIoTransport>(plat::SgIoOptions{tree_.sys(), tree_.dev()}));
  }
  void SetUp() override {
    // What discovery records for the three boards.
    ClearTesterBindings();
    for (int n = 1; n <= 3; ++n) {
      plat::DiskIdentity identity;
      uint32_t error = 0;
      ASSERT_TRUE(plat::CurrentTransport()->QueryIdentity(plat::PhysicalDrivePath(n), identity, error));
      ASSERT_EQ(identity.product, "SATA3-TESTER");
      BindTesterDrive(n, identity);
      board_[n] = identity.devicePath;
    }
  }
  ~TesterBindingTest() override {
    ClearTesterBindings();
    plat::SwapTransport(previous_);
  }

  void AddDisk(const std::string& name, int port, const std::string& sg, const std::string& model) {
    tree_.Add({.name = name, .parent = Unit(port), .sg = sg});
    SysfsTree::Write(tree_.sys() + "/devices/" + Unit(port) + "/model", model);
  }
  void RemoveDisk(const std::string& name, int port) {
    fs::remove_all(tree_.sys() + "/devices/" + Unit(port));
    fs::remove(tree_.sys() + "/block/" + name);
  }
  // The sysfs device folder of what the command object of `drive` opens; "" when
  // the open fails.
  std::string Opened(int drive) {
    CDriveCommand command(drive, TransportMode::Tester);
    CDriveCommand::DeviceHandle handle = command.OpenDrive(drive);
    if (!handle) return {};
    plat::DiskIdentity held;
    EXPECT_TRUE(handle->Identity(held));
    command.CloseDrive(handle);
    return held.devicePath;
  }

  SysfsTree tree_;
  sysfsfixture::ScopedGuardFacts guard_{""};
  std::shared_ptr<plat::IDeviceTransport> previous_;
  std::string board_[4];
};

TEST_F(TesterBindingTest, EverySlotOpensItsOwnBoardBeforeAnythingMoves) {
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Opened(n), board_[n]) << "drive " << n;
}

TEST_F(TesterBindingTest, ABoardLeavingAndAStickArrivingLeaveEverySlotOnItsOwnBoard) {
  struct Case {
    const char* why;
    const char* stick;  // the name the kernel gives the stick
  };
  const Case cases[] = {
      {"the stick takes the next free name: every later number moves down one", "sdd"},
      {"the stick takes the leaving board's name and number", "sda"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RemoveDisk("sda", 1);
    AddDisk(c.stick, 4, "sg3", "Flash Disk");
    EXPECT_EQ(Opened(1), "") << "the slot whose board left fails; it never reaches the stick";
    EXPECT_EQ(Opened(2), board_[2]);
    EXPECT_EQ(Opened(3), board_[3]);
    CDriveCommand command(3, TransportMode::Tester);
    EXPECT_EQ(command.CurrentDevicePath(),
              std::string(c.stick) == "sdd" ? "\\\\.\\PhysicalDrive2" : "\\\\.\\PhysicalDrive3");
    // The board comes back (on its own port) before the next case.
    RemoveDisk(c.stick, 4);
    AddDisk("sda", 1, "sg0", "SATA3-TESTER");
  }
}

TEST_F(TesterBindingTest, AnotherProductOnTheBoardsPortIsNotTheBoard) {
  RemoveDisk("sdb", 2);
  AddDisk("sdb", 2, "sg1", "Card Reader");
  EXPECT_EQ(Opened(2), "");
  CDriveCommand command(2, TransportMode::Tester);
  uint8_t cdb[16] = {};
  EXPECT_EQ(command.SendCommand(2, cdb, false, nullptr, 0, 10), CDriveCommand::kResultOpenFailed);
  EXPECT_EQ(command.m_LastError, plat::kErrorFileNotFound);
}

TEST_F(TesterBindingTest, NumbersWithoutARecordAreOpenedByNumber) {
  ClearTesterBindings();
  RemoveDisk("sda", 1);
  CDriveCommand command(1, TransportMode::Tester);
  EXPECT_FALSE(command.BoundBoard());
  EXPECT_EQ(Opened(1), board_[2]);  // the number alone: whatever disk holds it now
}

}  // namespace
