// The drive command object in U2A mode: which mapping entry a drive index opens,
// and that a refill of the port record while a slot runs never sends the slot's
// next command to another drive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "platform/MockTransport.h"
#include "support/RootMapFill.h"
#include "support/ScopedMockTransport.h"
#include "support/ScopedVirtualClock.h"

namespace {

using Entries = testsupport::MapEntryList;

// The links belong to ports 3, 4 and 2 of bus 1, which the tests enter in the table as "13", "14"
// and "12".
const std::string kLinkA = "/sys/devices/pci0000:00/usb1/1-3/block/sdb#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
const std::string kLinkB = "/sys/devices/pci0000:00/usb1/1-4/block/sdc#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
const std::string kLinkC = "/sys/devices/pci0000:00/usb1/1-2/block/sdd#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
// Full 16 bytes: SendCommand reads a whole command block.
const std::vector<uint8_t> kFlush = plat::HexBytes("A1 06 00 00 00 00 00 00 A0 E7 00 00 00 00 00 00");

void Refill(const Entries& entries) { testsupport::RefillRootMap(entries); }

// The port record is shared by the whole process and these tests overwrite it, so the fixture
// copies it out first and puts it back at the end. Both copies run inside WithRootDevice, the
// access that the tests use for the record.
class DriveCommandU2ATest : public ::testing::Test {
 protected:
  DriveCommandU2ATest() : savedRecord_(std::make_unique<ROOT_Device>()) {
    WithRootDevice([this](ROOT_Device& record) { std::memcpy(savedRecord_.get(), &record, sizeof record); });
  }
  ~DriveCommandU2ATest() override {
    WithRootDevice([this](ROOT_Device& record) { std::memcpy(&record, savedRecord_.get(), sizeof record); });
  }

  // Sends with the object's own index, the case in which the port bound at construction applies.
  // Another index takes the path tested further down.
  int Send(CDriveCommand& command) {
    std::memcpy(command.m_Cdb, kFlush.data(), kFlush.size());
    return command.SendCommand(command.m_DriveIndex, command.m_Cdb, false, nullptr, 0, 900);
  }

  testsupport::ScopedVirtualClock clock;
  testsupport::ScopedMockTransport mock;

 private:
  std::unique_ptr<ROOT_Device> savedRecord_;
};

// Index 3 reads the entry at position 2, port 13, and so opens link B. The object also remembers
// the port's name, which the tests after a refill rely on.
TEST_F(DriveCommandU2ATest, DriveIndexNOpensTheLinkOfMappingEntryNMinusOne) {
  Refill({{"11", kLinkC}, {"12", kLinkA}, {"13", kLinkB}});
  CDriveCommand command(3, TransportMode::U2A);
  EXPECT_EQ(command.BoundPort(), "13");
  mock->Expect(kFlush);
  EXPECT_EQ(Send(command), 0);
  EXPECT_EQ(mock->OpenAttempts(), std::vector<std::string>{kLinkB});
}

TEST_F(DriveCommandU2ATest, IndexesOutsideOneTo128AndNullLinksCannotBeOpened) {
  Entries full;
  // Position 4 belongs to index 5, whose entry exists but holds the text "NULL", the mark of a
  // port without a disk.
  for (int i = 0; i < 128; ++i) full.push_back({std::to_string(100 + i), i == 4 ? "NULL" : kLinkA});
  Refill(full);
  for (int index : {0, -1, 129, 5}) {
    // The clock keeps adding up over the loop, so the wait of each index is taken as a difference:
    // ten tries of 5 ms are 50.
    const uint64_t sleptBefore = clock->TotalSleptMs();
    CDriveCommand command(index, TransportMode::U2A);
    EXPECT_EQ(Send(command), -256) << "index " << index;
    EXPECT_EQ(clock->TotalSleptMs() - sleptBefore, 50u) << "ten tries 5 ms apart, index " << index;
  }
  EXPECT_TRUE(mock->Sent().empty());
  // 128 is the upper end of the range and reads position 127, the last entry, so it must still
  // open.
  CDriveCommand last(128, TransportMode::U2A);
  mock->Expect(kFlush);
  EXPECT_EQ(Send(last), 0);
}

// The object is bound to port 14 when it is made. After the first refill its index 2 points at
// port 13, and after the second the table has just one entry, so going by the index would open
// link A and then nothing. Looking up the port by name gives link B each time.
TEST_F(DriveCommandU2ATest, DiskInsertedBeforeARunningSlotsPortDoesNotRedirectItsNextCommand) {
  Refill({{"13", kLinkA}, {"14", kLinkB}});
  CDriveCommand slot(2, TransportMode::U2A);  // the slot of port 14
  mock->Expect(kFlush).Times(3);
  EXPECT_EQ(Send(slot), 0);

  // A disk arrives on port 12, which sorts before both: every entry moves down.
  Refill({{"12", kLinkC}, {"13", kLinkA}, {"14", kLinkB}});
  EXPECT_EQ(Send(slot), 0);

  // The first disk is pulled: port 14 is now the first entry.
  Refill({{"14", kLinkB}});
  EXPECT_EQ(Send(slot), 0);

  EXPECT_EQ(mock->OpenAttempts(), (std::vector<std::string>{kLinkB, kLinkB, kLinkB}));
}

TEST_F(DriveCommandU2ATest, ARememberedLinkFollowsEveryChangeOfTheTable) {
  // The bound port's link is kept between commands; a change of the record in
  // place (not a refill) must be followed as well.
  Refill({{"13", kLinkA}, {"14", kLinkB}});
  CDriveCommand slot(2, TransportMode::U2A);
  EXPECT_EQ(slot.CurrentDevicePath(), kLinkB);
  EXPECT_EQ(slot.CurrentDevicePath(), kLinkB);
  // Only the link text changes here; position, name and count stay the same, so a check of those
  // alone would keep the old link.
  WithRootDevice([](ROOT_Device& record) { SetRootText(record.map[1].link, kLinkC); });
  EXPECT_EQ(slot.CurrentDevicePath(), kLinkC);
  // With the name changed, position 1 no longer belongs to port 14. The path must turn empty
  // rather than stay with whatever now stands there.
  WithRootDevice([](ROOT_Device& record) { SetRootText(record.map[1].name, "15"); });
  EXPECT_EQ(slot.CurrentDevicePath(), "") << "the port left the table";
  Refill({{"14", kLinkA}});
  EXPECT_EQ(slot.CurrentDevicePath(), kLinkA);
}

// The binding outlasts the absence of the port: the same object fails with -256 while port 14 is
// missing or has no disk, and works again once the port has a link, even a different one.
TEST_F(DriveCommandU2ATest, PortThatLeftTheTableOrLostItsDiskFailsUntilItsDiskIsBack) {
  Refill({{"13", kLinkA}, {"14", kLinkB}});
  CDriveCommand slot(2, TransportMode::U2A);
  Refill({{"13", kLinkA}});
  EXPECT_EQ(Send(slot), -256);
  Refill({{"13", kLinkA}, {"14", "NULL"}});
  EXPECT_EQ(Send(slot), -256);
  EXPECT_TRUE(mock->OpenAttempts().empty());  // never the neighbour's drive
  Refill({{"13", kLinkA}, {"14", kLinkC}});   // the disk is back with a new link
  mock->Expect(kFlush);
  EXPECT_EQ(Send(slot), 0);
  EXPECT_EQ(mock->OpenAttempts(), std::vector<std::string>{kLinkC});
}

// With an empty table there is no port to bind when the object is made, so each open falls back to
// the index: nothing at first, then position 1, link B, after the refill.
TEST_F(DriveCommandU2ATest, WithoutAPortCodeTheEntryAtTheIndexIsUsedAsItStandsAtEachOpen) {
  Refill({});
  CDriveCommand command(2, TransportMode::U2A);
  EXPECT_EQ(command.BoundPort(), "");
  EXPECT_EQ(Send(command), -256);
  Refill({{"13", kLinkA}, {"14", kLinkB}});
  mock->Expect(kFlush);
  EXPECT_EQ(Send(command), 0);
  EXPECT_EQ(mock->OpenAttempts(), std::vector<std::string>{kLinkB});
}

// The binding covers the object's own index 2. Index 1 is looked up in the table of the moment,
// where port 12 now comes first, so link C opens and not the link A that stood there when the
// object was made.
TEST_F(DriveCommandU2ATest, AnotherIndexThanTheObjectsOwnFollowsTheIndexRule) {
  Refill({{"13", kLinkA}, {"14", kLinkB}});
  CDriveCommand command(2, TransportMode::U2A);
  Refill({{"12", kLinkC}, {"13", kLinkA}, {"14", kLinkB}});
  mock->Expect(kFlush);
  EXPECT_EQ(command.SendCommand(1, kFlush.data(), false, nullptr, 0, 900), 0);
  EXPECT_EQ(mock->OpenAttempts(), std::vector<std::string>{kLinkC});
}

// In tester mode the index goes straight into the drive path: no port is bound, and the filled
// table plays no part.
TEST_F(DriveCommandU2ATest, TesterModeIgnoresTheMappingTable) {
  Refill({{"13", kLinkA}, {"14", kLinkB}});
  CDriveCommand command(2, TransportMode::Tester);
  EXPECT_EQ(command.BoundPort(), "");
  mock->Expect(kFlush);
  EXPECT_EQ(Send(command), 0);
  EXPECT_EQ(mock->OpenAttempts(), std::vector<std::string>{"\\\\.\\PhysicalDrive2"});
}

TEST_F(DriveCommandU2ATest, LastCommandIsTheConvertedBlockThatWasSent) {
  Refill({{"13", kLinkA}});
  CDriveCommand command(1, TransportMode::U2A);
  const auto identify = plat::HexBytes("08 F2 71 01 EC 00 01 00 00 00 A0 01 00 00 00 00");
  std::memcpy(command.m_Cdb, identify.data(), 16);
  // The caller converts the block in place before sending. The command EC moves from byte 4 to
  // byte 9, the count 01 from byte 6 to byte 4, and A0 from byte 10 to byte 8.
  CDriveCommand::ConvertCdbForU2A(command.m_Cdb);
  uint8_t buffer[512];
  mock->Expect("A1 08 0E 00 01 00 00 00 A0 EC").In(512).Status(2);
  EXPECT_EQ(command.SendCommand(1, command.m_Cdb, true, buffer, 512, 900), 2);
  uint8_t last[16];
  // Starts at 99 so that the 0 read back is known to be written: a CHECK CONDITION is a status,
  // not an OS error.
  uint32_t error = 99;
  command.GetLastCommand(last, error);
  EXPECT_EQ(plat::HexText(last, 16), "A1 08 0E 00 01 00 00 00 A0 EC 00 00 00 00 00 00");
  EXPECT_EQ(error, 0u);
}

// The callback changes the count and then returns false; the record must not take over a half-made
// fill, so the first entry still reads as port 13.
TEST_F(DriveCommandU2ATest, RefillThatFindsNothingKeepsTheRecordAsItWas) {
  Refill({{"13", kLinkA}});
  EXPECT_FALSE(RefillRootDevice([](ROOT_Device& record) {
    record.mapCount = 5;
    return false;
  }));
  MapEntryText entry;
  ASSERT_TRUE(ReadMapEntry(0, entry));
  EXPECT_EQ(entry.name, "13");
  EXPECT_EQ(entry.link, kLinkA);
  // Positions run from 0 to 127; 128 is refused by the return value.
  EXPECT_FALSE(ReadMapEntry(128, entry));
}

// Port 14 has link B in both tables, at position 2 in one and 0 in the other, while position 1,
// the slot's index, holds link A in both. A single lookup by index, or one that mixed two tables,
// would therefore show up as a failure or a wrong path.
TEST_F(DriveCommandU2ATest, RefillsRacingWithCommandsNeverReachAnotherDrive) {
  Refill({{"13", kLinkA}, {"14", kLinkB}});
  CDriveCommand slot(2, TransportMode::U2A);
  constexpr int kCommands = 300;
  mock->Expect(kFlush).Times(kCommands);
  std::atomic<bool> stop{false};
  std::thread pages([&stop] {
    for (int i = 0; !stop; ++i) {
      if (i % 2) {
        Refill({{"12", kLinkC}, {"13", kLinkA}, {"14", kLinkB}});
      } else {
        Refill({{"14", kLinkB}, {"13", kLinkA}});
      }
    }
  });
  int failures = 0;
  // Failures are counted rather than asserted inside the loop: an early return would destroy a
  // thread that is still joinable, which ends the process.
  for (int i = 0; i < kCommands; ++i) failures += Send(slot) != 0;
  stop = true;
  // The thread has to end before stop goes out of scope and before the fixture restores the
  // record, which a late refill would overwrite.
  pages.join();
  EXPECT_EQ(failures, 0);
  for (const std::string& path : mock->OpenAttempts()) ASSERT_EQ(path, kLinkB);
}

// Reads the process-wide path as the program starts with it, so it depends on no earlier test in
// the same process having changed that value.
TEST(ProcessWideValuesTest, BuiltInValuesAreThoseTheToolStartsWith) {
  EXPECT_EQ(g_strParamIniPath.Get(), ".\\param.ini");
  SharedText text{"a"};
  text = "b";
  EXPECT_EQ(static_cast<std::string>(text), "b");
  EXPECT_FALSE(text.empty());
}

}  // namespace
