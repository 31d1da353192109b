// Register access and the dynamic CE map on a simulated drive; the volume hold of
// the drive under test on a fixture sysfs tree and mount table, in tester and U2A
// mode: only this slot's disk is ever opened or unmounted.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "engine/SlotEngineFixture.h"
#include "platform/DriveNumbering.h"
#include "platform/Paths.h"
#include "platform/SysfsFixture.h"
#include "platform/VolumeLock.h"
#include "platform/VolumeTable.h"
#include "sim/CommandInfo.h"
#include "sim/SimTestLine.h"
#include "support/ScopedEnv.h"
#include "support/TestFacts.h"

namespace {

namespace fs = std::filesystem;
using enginetest::SlotEngineFixture;
using simtest::SimTestLine;

size_t CountSubOp(sim::SimSlot& slot, int subOp) {
  return slot.Log().Count(
      [subOp](const sim::LoggedCommand& c) { return sim::ClassifyCdb(c.cdb.data()).subOp == subOp; });
}

class RegisterTest : public SlotEngineFixture {};

TEST_F(RegisterTest, WriteThenReadBackInBothForms) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nstate = burner\n");
  auto engine = SlotEngine();
  ASSERT_TRUE(engine->Write4ByteReg(0x04000100, 0x12345678, 4));
  {
    // The drive's state is read under the slot's mutex, and the braces release it before the
    // engine sends its next command.
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    EXPECT_EQ(line.slot(1).Drive().State().registers[0x04000100], 0x12345678u);
  }
  ASSERT_TRUE(engine->Read4ByteReg(0x04000100, 4));
  // The reply carries the address in its first four bytes and the value in the next four, both
  // little-endian. Callers therefore have to read the value at offset 4.
  EXPECT_EQ(byteorder::GetLe32(engine->m_CmdBuffer.data()), 0x04000100u);
  EXPECT_EQ(byteorder::GetLe32(engine->m_CmdBuffer.data() + 4), 0x12345678u);

  // The first argument chooses the action: 0 writes, 1 reads into m_RegBuffer with the same
  // address-then-value layout, and any other value tried here, 2, does nothing and still returns
  // true.
  ASSERT_TRUE(engine->Access4ByteReg(0, 0x04000104, 0xCAFEF00D, 4));
  ASSERT_TRUE(engine->Access4ByteReg(1, 0x04000104, 0, 4));
  EXPECT_EQ(byteorder::GetLe32(engine->m_RegBuffer + 4), 0xCAFEF00Du);
  ASSERT_TRUE(engine->Access4ByteReg(1, 0x0400303E, 0, 4));  // a register the drive gives a meaning to
  EXPECT_NE(byteorder::GetLe32(engine->m_RegBuffer + 4), 0u);

  // The log size is taken just before the call, so the comparison covers every command, including
  // the one for the key.
  const size_t before = line.slot(1).Log().Size();
  EXPECT_TRUE(engine->Access4ByteReg(2, 0x04000104, 1, 4));
  EXPECT_EQ(line.slot(1).Log().Size(), before);  // no command, not even the key
}

TEST_F(RegisterTest, FailureCodesAndWhoReports) {
  {
    // The fault stays on for all attempts, so a retry cannot turn the failure into a success.
    SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = vendor=0x60 times=always -> status=2\n");
    auto engine = SlotEngine();
    EXPECT_FALSE(engine->Write4ByteReg(0x10, 1, 4));
    EXPECT_EQ(engine->Result().code, "I_x33");
    EXPECT_EQ(engine->Result().message, "Issue Write4ByteReg command Failed !!");
    EXPECT_EQ(Report(1).find("[ Fail ]"), std::string::npos);  // the caller reports
    // Access4ByteReg wraps the plain call: it puts "Failed! " in place of "Issue " in the message
    // and writes the report line that the plain call leaves out.
    EXPECT_FALSE(engine->Access4ByteReg(0, 0x10, 1, 4));
    EXPECT_EQ(engine->Result().message, "Failed! Write4ByteReg command Failed !!");
    EXPECT_NE(Report(1).find("[ Fail ]  Error Message : Failed! Write4ByteReg command Failed !! \r\n"),
              std::string::npos);
  }
  {
    // A read takes two commands, one that places the request in SRAM and one that fetches the
    // value. This fault breaks the first, giving I_x20, and the 0x61 fault further down breaks the
    // second, giving I_x34.
    SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = vendor=0x24 times=always -> status=2\n");
    auto engine = SlotEngine();
    EXPECT_FALSE(engine->Read4ByteReg(0x10, 4));
    EXPECT_EQ(engine->Result().code, "I_x20");
    EXPECT_EQ(engine->Result().message, "Issue DirectWriteSRAM command Failed !!");
    EXPECT_FALSE(engine->Access4ByteReg(1, 0x10, 0, 4));
    // The wrapper also replaces the code: I_x20 from the inner step becomes I_x33, so the message
    // is what tells which command failed.
    EXPECT_EQ(engine->Result().code, "I_x33");
    EXPECT_EQ(engine->Result().message, "Failed! DirectWriteSRAM command Failed !!");
  }
  {
    SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = vendor=0x61 times=always -> status=2\n");
    auto engine = SlotEngine();
    EXPECT_FALSE(engine->Read4ByteReg(0x10, 4));
    EXPECT_EQ(engine->Result().code, "I_x34");
    EXPECT_EQ(engine->Result().message, "Read4ByteReg command Failed !!");
    EXPECT_FALSE(engine->Access4ByteReg(1, 0x10, 0, 4));
    EXPECT_EQ(engine->Result().message, "Failed! Read4ByteReg command Failed !!");
  }
  {
    // The key is refused before any register command, so the key's own code I_x02 stays and the
    // wrapper does not rewrite it.
    SimTestLine line("[line]\nslots = 1\n[slot 1]\nkey_refused = yes\n");
    auto engine = SlotEngine();
    EXPECT_FALSE(engine->Access4ByteReg(0, 0x10, 1, 4));
    EXPECT_EQ(engine->Result().code, "I_x02");
    EXPECT_EQ(Report(1).find("[ Fail ]"), std::string::npos);  // a key failure is not reported here
  }
}

TEST_F(RegisterTest, DynamicCeMap) {
  // Here before is the drive's map and ui the requested one. With merge the new map is the AND of
  // both, so 0x0F0F and 0x00FF give 0x000F; without it the requested map replaces the old one.
  struct Case {
    uint16_t before;
    uint16_t ui;
    bool merge;
    int station;
    uint16_t after;
    bool sent;
    uint8_t enable;
  };
  // The two settings differ on purpose, so the enable value that reaches the drive tells which of
  // them was used: 1 for stations 1 and 8, 2 for station 3.
  SetParam("02_RDT", "RDT_DynamicCE_En", "1");
  SetParam("Options", "AutoCapacity_DynamicCE_En", "2");
  // A resulting map of zero sends no command, so the drive keeps its zero enable value. Zero as a
  // request means no choice when merging but an empty map when replacing, as the two rows with
  // 0x0F0F and 0x0000 show.
  const Case cases[] = {
      {0x0F0F, 0x00FF, true, 3, 0x000F, true, 2},
      {0x0000, 0x0000, true, 3, 0x0000, false, 0},
      {0x0F0F, 0x0000, true, 3, 0x0F0F, true, 2},  // no UI map: the drive's stays
      {0x0000, 0x0030, true, 3, 0x0030, true, 2},
      {0x0F0F, 0x0003, false, 1, 0x0003, true, 1},  // RDT station: the burn-in setting
      {0x0F0F, 0x0003, false, 8, 0x0003, true, 1},  // ReRDT as well
      {0x0F0F, 0x0000, false, 3, 0x0000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.ui) + " " + std::to_string(c.merge));
    SimTestLine line("[line]\nslots = 1\n[slot 1]\nstate = burner\n");
    auto engine = SlotEngine();
    engine->SetStationCode(c.station);
    engine->AdoptCeMap(c.before);
    // A wrong count is planted so that a sent map must recalculate it: 0x000F has four bits set,
    // which gives 4.
    TestFacts::Drive(*engine).ceCount = 99;
    ASSERT_TRUE(engine->SetDynamicCEMap(c.ui, c.merge));
    EXPECT_EQ(engine->Drive().ceMap, c.after);
    // Counted before the mutex is taken below, which keeps the log search outside that lock.
    EXPECT_EQ(CountSubOp(line.slot(1), 0x06), c.sent ? 1u : 0u);
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    EXPECT_EQ(line.slot(1).Drive().State().ceMapSet, c.sent ? c.after : 0);
    EXPECT_EQ(line.slot(1).Drive().State().dynamicCeSet, c.enable);
    if (c.sent) { EXPECT_EQ(engine->Drive().ceCount, __builtin_popcount(c.after)); }
  }
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nstate = burner\n");
  auto engine = SlotEngine();
  engine->AdoptCeMap(0x0F0F);
  ASSERT_TRUE(engine->SetDynamicCEMap(0x00FF, true));
  const std::string report = Report(1);
  // Both maps are reported as hexadecimal digits without prefix or leading zeros, so 0x0F0F
  // appears as f0f.
  EXPECT_NE(report.find("   Original CE Map=f0f, UI CE Map=ff, Compare=1 \r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Set CE Map=f \r\n"), std::string::npos) << report;

  SimTestLine boot("[line]\nslots = 1\n[slot 1]\nstate = boot\n");
  auto onBoot = SlotEngine();
  EXPECT_FALSE(onBoot->SetDynamicCEMap(0x0001, false));  // the boot code has no CE map command
}

// A sysfs tree for a line with the PC's own NVMe disk (drive 0) and two slots
// (sda drive 1, sdb drive 2), their partitions, and a mount table that mounts
// partitions of all three.
class VolumeHoldTest : public RegisterTest {
 protected:
  // Records each call as text in the order it came, which lets the tests compare whole sequences.
  // Only the last part of a device path is kept, since the root is a temporary folder.
  class FakeVolumes : public plat::IVolumeSystem {
   public:
    // Every open succeeds and gets a new number, and the open map shows at any time what is still
    // held.
    int Open(const std::string& node, bool exclusive, uint32_t& osError) override {
      calls.push_back((exclusive ? "open-excl " : "open ") + fs::path(node).filename().string());
      osError = 0;
      open[next] = node;
      return next++;
    }
    void Close(int descriptor) override {
      calls.push_back("close " + fs::path(open[descriptor]).filename().string());
      open.erase(descriptor);
    }
    bool Unmount(const std::string& mountPoint, uint32_t& osError) override {
      calls.push_back("umount " + mountPoint);
      osError = 0;
      // The entry is also taken out of the mount table, so a later read of the table sees the
      // partition as unmounted, as on a real system.
      sysfsfixture::RemoveMount(mountTable, mountPoint);
      return true;
    }
    std::string mountTable;
    std::vector<std::string> calls;
    std::map<int, std::string> open;
    // Numbers start at 3 because 0 to 2 are the standard streams.
    int next = 3;
  };

  // The environment overrides and the guard are formed from the tree's paths, so tree_ has to
  // exist first.
  VolumeHoldTest()
      : sysEnv_("FERRO_SYSFSROOT", tree_.sys()),
        devEnv_("FERRO_DEVROOT", tree_.dev()),
        mountEnv_("FERRO_MOUNTTABLE", tree_.sys() + "/../mountinfo"),
        guard_(tree_.sys() + "/../mountinfo") {}

  void SetUp() override {
    RegisterTest::SetUp();
    fake_ = std::make_shared<FakeVolumes>();
    fake_->mountTable = tree_.sys() + "/../mountinfo";
    // The volume system is shared by the whole process. The one in place is kept so that TearDown
    // can put it back.
    previous_ = plat::SwapVolumeSystem(fake_);
    // The empty parent given for sda and sdb lets AddDisk form one from the default, while the
    // system disk gets its own PCI path.
    AddDisk("nvme0n1", "259:0", "nvme0n1p", {{1, "259:1"}}, "pci0000:00/0000:00:1d.0/nvme/nvme0");
    AddDisk("sda", "8:0", "sda", {{1, "8:1"}}, "");
    AddDisk("sdb", "8:16", "sdb", {{1, "8:17"}, {2, "8:18"}}, "");
    // The third column holds the device number that ties a mount to a partition: 8:17 is sdb1. The
    // second partition of sdb is left unmounted, so no call for it is expected.
    sysfsfixture::SysfsTree::Write(tree_.sys() + "/../mountinfo",
                                   "20 1 259:1 / / rw - ext4 /dev/nvme0n1p1 rw\n"
                                   "30 20 8:1 / /media/slot1 rw - vfat /dev/sda1 rw\n"
                                   "31 20 8:17 / /media/slot2 rw - vfat /dev/sdb1 rw\n");
  }
  void TearDown() override {
    plat::SwapVolumeSystem(previous_);
    RegisterTest::TearDown();
  }

  void AddDisk(const std::string& name, const std::string& id, const std::string& partPrefix,
               const std::vector<std::pair<int, std::string>>& parts, const std::string& parent) {
    sysfsfixture::DiskSpec spec;
    spec.name = name;
    // Without a given parent the disk's name is added to the default path, which keeps the device
    // folders of two disks apart.
    if (!parent.empty()) spec.parent = parent;
    else spec.parent += "/" + name;
    const std::string blockDir = tree_.Add(spec);
    sysfsfixture::SysfsTree::Write(blockDir + "/dev", id);
    for (const auto& [n, partId] : parts) {
      // The prefix is passed in because the naming differs: nvme0n1 puts a p before the number, as
      // in nvme0n1p1, and sda does not.
      const std::string dir = blockDir + "/" + partPrefix + std::to_string(n);
      fs::create_directories(dir);
      sysfsfixture::SysfsTree::Write(dir + "/partition", std::to_string(n));
      sysfsfixture::SysfsTree::Write(dir + "/dev", partId);
    }
  }

  // Members are initialised in this order, so the tree must stay ahead of the overrides that use
  // its paths.
  sysfsfixture::SysfsTree tree_;
  testsupport::ScopedEnv sysEnv_, devEnv_, mountEnv_;
  sysfsfixture::ScopedGuardFacts guard_;
  std::shared_ptr<FakeVolumes> fake_;
  std::shared_ptr<plat::IVolumeSystem> previous_;
};

TEST_F(VolumeHoldTest, TesterModeHoldsAndDismountsOnlyTheSlotsOwnDisk) {
  SimTestLine line("[line]\nslots = 2\n");
  auto engine = SlotEngine(2);
  ASSERT_TRUE(engine->LockDeviceVolume());
  // The mount is released before the exclusive open, as Linux refuses such an open on a disk with
  // mounted partitions. No call names sda or the system disk.
  EXPECT_EQ(fake_->calls, (std::vector<std::string>{"umount /media/slot2", "open-excl sdb"}));
  fake_->calls.clear();
  ASSERT_TRUE(engine->DismountDeviceVolume());
  // The unmounting was already done by the lock, so this step only closes the held disk.
  EXPECT_EQ(fake_->calls, (std::vector<std::string>{"close sdb"}));
  EXPECT_FALSE(engine->DismountDeviceVolume());  // nothing held any more

  // A second lock releases the first; the destructor releases the last.
  fake_->calls.clear();
  ASSERT_TRUE(engine->LockDeviceVolume());
  ASSERT_TRUE(engine->LockDeviceVolume());
  // Two locks in a row must leave one open disk; a second entry would mean that the first
  // descriptor was lost.
  EXPECT_EQ(fake_->open.size(), 1u);
  engine.reset();
  EXPECT_TRUE(fake_->open.empty());
}

TEST_F(VolumeHoldTest, U2AModeFollowsTheSlotsLink) {
  SimTestLine line("[line]\nslots = 2\nmode = u2a\n", true);
  auto engine = SlotEngine(2, line.Mode());  // mapping entry 2: the second slot's link, disk sdb
  ASSERT_TRUE(engine->LockDeviceVolume());
  EXPECT_EQ(fake_->calls, (std::vector<std::string>{"umount /media/slot2", "open-excl sdb"}));
  ASSERT_TRUE(engine->DismountDeviceVolume());

  // The first slot must lead to sda in the same way, which shows that the disk follows the slot
  // and is not fixed.
  fake_->calls.clear();
  auto first = SlotEngine(1, line.Mode());
  ASSERT_TRUE(first->LockDeviceVolume());
  EXPECT_EQ(fake_->calls, (std::vector<std::string>{"umount /media/slot1", "open-excl sda"}));
}

TEST_F(VolumeHoldTest, NothingIsHeldThatIsNotProvenToBeThisDrive) {
  SimTestLine line("[line]\nslots = 2\n");
  // The engine is a temporary, so anything it held would also show up as a call in the empty list
  // checked below.
  EXPECT_FALSE(SlotEngine(0)->LockDeviceVolume());  // drive 0: the PC's own disk
  EXPECT_FALSE(SlotEngine(5)->LockDeviceVolume());  // no such drive
  auto engine = SlotEngine(2);
  EXPECT_FALSE(engine->DismountDeviceVolume());  // never locked
  EXPECT_TRUE(fake_->calls.empty());

  // The sysfs tree knows no disk for the drive's number.
  fs::remove(tree_.sys() + "/block/sdb");
  EXPECT_FALSE(engine->LockDeviceVolume());
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(VolumeHoldTest, AnSdCardBeforeTheSystemDiskNeverLetsALockNearIt) {
  // The card reader's card takes drive 0, so the system disk is drive 1: the
  // number a tester slot has on a line without the card.
  AddDisk("mmcblk0", "179:0", "mmcblk0p", {{1, "179:1"}}, "pci0000:00/0000:00:14.5/mmc_host/mmc0/mmc0:0001");
  SimTestLine line("[line]\nslots = 2\n");
  // Confirms the premise first: without this shift in numbering the refusal below would prove
  // nothing.
  ASSERT_EQ(plat::DiskOfDriveNumber(tree_.sys(), 1), "nvme0n1");
  auto engine = SlotEngine(1);
  EXPECT_FALSE(engine->LockDeviceVolume());
  EXPECT_TRUE(fake_->calls.empty()) << "nothing of the system disk is unmounted or held";
}

TEST_F(VolumeHoldTest, DriveLetterOfADeviceNumber) {
  // The test folder's real device number is linked to sdb1 in the fixture tree, which makes the
  // folder look as if it were stored on the second slot's disk.
  const std::string id = plat::DeviceIdOfPath(dir_.path());
  ASSERT_FALSE(id.empty());
  fs::create_directories(tree_.sys() + "/dev/block");
  const std::string partition = fs::canonical(tree_.sys() + "/block/sdb").string() + "/sdb1";
  fs::create_directory_symlink(partition, tree_.sys() + "/dev/block/" + id);
  // Both letters lead to the same folder, so only the rule about letters can make their results
  // differ.
  plat::SetDriveRoot('C', dir_.path());
  plat::SetDriveRoot('F', dir_.path());
  auto engine = SlotEngine(2);
  char letter = '?';
  // The mask has one bit per letter, counted from A as bit 0: C is bit 2 and F is bit 5.
  const uint32_t c = 1u << 2, f = 1u << 5;
  EXPECT_TRUE(engine->FindDriveLetterByDeviceNumber(c | f, 2, letter));
  EXPECT_EQ(letter, 'F');
  letter = '?';
  EXPECT_FALSE(engine->FindDriveLetterByDeviceNumber(c, 2, letter));  // letters below D are not looked at
  // Drive 1 is sda while the folder belongs to sdb, so there is no match, and a failed search
  // leaves the caller's letter unchanged.
  EXPECT_FALSE(engine->FindDriveLetterByDeviceNumber(f, 1, letter));
  EXPECT_EQ(letter, '?');

  // The same folder on an optical drive is skipped.
  fs::remove(tree_.sys() + "/dev/block/" + id);
  AddDisk("sr0", "11:0", "sr0", {}, "");
  fs::create_directory_symlink(fs::canonical(tree_.sys() + "/block/sr0"), tree_.sys() + "/dev/block/" + id);
  EXPECT_FALSE(engine->FindDriveLetterByDeviceNumber(c | f, -1, letter));
  // The drive roots set above hold for the whole process, so they are reset for the tests that
  // follow.
  plat::ResetPathConfig();
}

}  // namespace
