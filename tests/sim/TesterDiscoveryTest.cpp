// Tester discovery on simulated lines: which PhysicalDrive each board's slot maps to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "device/SataTester.h"
#include "device/TesterBinding.h"
#include "platform/Profile.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "support/TempDir.h"

namespace {

using simtest::SimTestLine;

// Runs discovery in a scratch folder with the given TesterSetting.ini text.
class DiscoveryTest : public ::testing::Test {
 protected:
  // dir_ is declared before cwd_, so the scratch folder exists before it is made current, and it
  // is left again before it is removed.
  DiscoveryTest() : cwd_(dir_.path()) {}
  // Discovery's records are process-wide: no later test may find them.
  ~DiscoveryTest() override { ClearTesterBindings(); }
  void Settings(const std::string& text) {
    dir_.write("TesterSetting.ini", text);
    // The file is rewritten within a running test, so without this a scan could still work from
    // the settings of an earlier call.
    plat::InvalidateProfileCache();
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_;
  CSataTester tester_;
};

// The extra text follows straight after the [line] keys, so keys placed before its first section
// header still belong to [line], as with "system_disk = no" in BoardAtDriveZeroCannotBeMapped.
std::string Line(int slots, const std::string& extra = "") {
  return "[line]\nslots = " + std::to_string(slots) + "\nmode = tester\n" + extra;
}

TEST_F(DiscoveryTest, HealthyLineMapsEverySlotToItsBoard) {
  SimTestLine line(Line(8));
  ASSERT_TRUE(tester_.DetectSATATesters());
  for (int s = 1; s <= 8; ++s) {
    EXPECT_EQ(tester_.m_SlotDrive[s], line.slot(s).DriveNumber()) << "slot " << s;
    EXPECT_EQ(tester_.m_SlotDrive[s], s) << "the system disk is drive 0, boards follow";
  }
  for (int s = 9; s <= CSataTester::kMaxSlot; ++s) EXPECT_EQ(tester_.m_SlotDrive[s], 0);
}

// Each board given a slot is bound to where it sits and what it answered; a slot's
// command object keeps that board, and fails once it has left the bus.
TEST_F(DiscoveryTest, EveryBoardIsBoundToItsIdentityAndItsSlotFollowsIt) {
  // Slot 2 answers with the second accepted product text, so the stored identity must come from
  // each board's own reply and not from a fixed name.
  SimTestLine line(Line(3, "[slot 2]\ninquiry = SATA TESTER-S\n"));
  ASSERT_TRUE(tester_.DetectSATATesters());
  for (int s = 1; s <= 3; ++s) {
    const plat::DiskIdentity& identity = tester_.m_SlotIdentity[s];
    EXPECT_EQ(identity.product, s == 2 ? "SATA TESTER-S" : "SATA3-TESTER") << "slot " << s;
    // Slot s hangs on hub port s, so slot 3 must show "1-1.3:1.0" in its device path.
    EXPECT_NE(identity.devicePath.find("1-1." + std::to_string(s) + ":1.0"), std::string::npos) << identity.devicePath;
    CDriveCommand command(tester_.m_SlotDrive[s], TransportMode::Tester);
    ASSERT_TRUE(command.BoundBoard()) << "slot " << s;
    EXPECT_EQ(*command.BoundBoard(), identity);
  }
  // The line has three boards, so the entry after the last one must still be empty.
  EXPECT_FALSE(tester_.m_SlotIdentity[4].devicePath.size());
  CDriveCommand third(tester_.m_SlotDrive[3], TransportMode::Tester);
  // The command for slot 3 exists before the disconnect and the one for slot 2 is made after it.
  // No new scan runs between, so m_SlotDrive[2] still holds the number of the departed board.
  line.line().Disconnect(2);
  std::vector<uint8_t> reply(16);
  EXPECT_TRUE(third.CardDetect(reply.data(), 16)) << "a neighbour leaving does not move slot 3";
  CDriveCommand second(tester_.m_SlotDrive[2], TransportMode::Tester);
  EXPECT_FALSE(second.CardDetect(reply.data(), 16));
}

// Digits "10" give 0x10 = 16 and "2f" gives 2 * 16 + 15 = 47. The label alone picks the entry: the
// board in position 1 leaves m_SlotDrive[1] at 0.
TEST_F(DiscoveryTest, SlotDigitsAreReadAsHexadecimal) {
  SimTestLine line(Line(2, "[slot 1]\nslot_digits = 10\n[slot 2]\nslot_digits = 2f\n"));
  ASSERT_TRUE(tester_.DetectSATATesters());
  EXPECT_EQ(tester_.m_SlotDrive[16], line.slot(1).DriveNumber());
  EXPECT_EQ(tester_.m_SlotDrive[47], line.slot(2).DriveNumber());
  EXPECT_EQ(tester_.m_SlotDrive[1], 0);
}

TEST_F(DiscoveryTest, SlotOutsideOneTo48FailsTheScanAtOnce) {
  struct Case {
    // Read as hexadecimal, "a0" is 160 and "31" is 3 * 16 + 1 = 49, one past the highest slot;
    // "00" is one below the lowest.
    const char* digits;
    const char* why;
  } cases[] = {{"a0", "160"}, {"00", "slot 0"}, {"31", "49"}};
  for (const auto& c : cases) {
    // Slot 1 is mapped before the bad board on drive 2 is met; the entry stays.
    SimTestLine line(Line(3, std::string("[slot 2]\nslot_digits = ") + c.digits + "\n"));
    EXPECT_FALSE(tester_.DetectSATATesters()) << c.why;
    EXPECT_EQ(tester_.m_SlotDrive[1], 1) << c.why;
    EXPECT_EQ(tester_.m_SlotDrive[3], 0) << c.why << ": the scan stops at the bad board";
  }
}

// In m_SlotDrive 0 also means that no board was found, so a board on drive 0 looks like an empty
// slot. Leaving out the system disk frees that number for slot 1. The scan still succeeds through
// the board in slot 2.
TEST_F(DiscoveryTest, BoardAtDriveZeroCannotBeMapped) {
  SimTestLine line(Line(2, "system_disk = no\n[slot 1]\ndrive_number = 0\n"));
  ASSERT_TRUE(tester_.DetectSATATesters());
  EXPECT_EQ(tester_.m_SlotDrive[1], 0);
  EXPECT_EQ(tester_.m_SlotDrive[2], line.slot(2).DriveNumber());
}

// Two boards labelled alike: one of their drives would go untested under the
// other's verdict, so no slot is given and both are named. A duplicate on a slot
// that Assign_Tester leaves out does not matter.
TEST_F(DiscoveryTest, TwoBoardsWithOneSlotAreRefusedNamingBoth) {
  // The boards in positions 1 and 3 both claim slot 5, on drives 7 and 4. Position 2 has no
  // conflict, yet it gets no entry either, because the whole table must stay at 0.
  SimTestLine line(Line(3,
                        "[slot 1]\ndrive_number = 7\nboard_slot = 5\n"
                        "[slot 3]\ndrive_number = 4\nboard_slot = 5\n"));
  EXPECT_FALSE(tester_.DetectSATATesters());
  for (int s = 0; s <= CSataTester::kMaxSlot; ++s) EXPECT_EQ(tester_.m_SlotDrive[s], 0) << "slot " << s;
  const std::string& error = tester_.Error();
  EXPECT_NE(error.find("slot 5"), std::string::npos) << error;
  // The USB path follows the position and not the drive number: drive 4 sits in position 3, hence
  // 1-1.3.
  EXPECT_NE(error.find("PhysicalDrive4 (USB 1-1.3)"), std::string::npos) << error;
  EXPECT_NE(error.find("PhysicalDrive7 (USB 1-1.1)"), std::string::npos) << error;

  Settings("[Options]\nAssign_Tester=2\n");
  ASSERT_TRUE(tester_.DetectSATATesters()) << tester_.Error();
  // The same object failed just before, so this also checks that a good scan drops the old error
  // text.
  EXPECT_TRUE(tester_.Error().empty());
  EXPECT_EQ(tester_.m_SlotDrive[2], line.slot(2).DriveNumber());
  EXPECT_EQ(tester_.m_SlotDrive[5], 0);
}

TEST_F(DiscoveryTest, AssignTesterKeepsOnlyThatSlot) {
  SimTestLine line(Line(16));
  struct Case {
    const char* setting;
    int kept;
  } cases[] = {{" 5 ", 5}, {"123", 12}};
  for (const auto& c : cases) {
    Settings(std::string("[Options]\nAssign_Tester=") + c.setting + "\n");
    ASSERT_TRUE(tester_.DetectSATATesters()) << c.setting;
    // Both settings run on one object, so the full sweep also proves that slot 5 from the first
    // scan is gone after the second.
    for (int s = 0; s <= CSataTester::kMaxSlot; ++s) {
      EXPECT_EQ(tester_.m_SlotDrive[s], s == c.kept ? c.kept : 0) << "setting \"" << c.setting << "\", slot " << s;
    }
  }
}

TEST_F(DiscoveryTest, ProductTextComparesItsPrefixOnly) {
  // Slot 1 carries extra characters after "SATA TESTER-S" and still matches, while slot 2 lacks
  // the final R and does not.
  SimTestLine line(Line(3,
                        "[slot 1]\ninquiry = SATA TESTER-S2X\n"
                        "[slot 2]\ninquiry = SATA3-TESTE\n"
                        "[slot 3]\ninquiry = SATA TESTER-S\n"));
  ASSERT_TRUE(tester_.DetectSATATesters());
  EXPECT_EQ(tester_.m_SlotDrive[1], 1);
  EXPECT_EQ(tester_.m_SlotDrive[2], 0) << "one character short of SATA3-TESTER";
  EXPECT_EQ(tester_.m_SlotDrive[3], 3);
}

TEST_F(DiscoveryTest, BoardsWithForeignTagIdsOrFailingPageAreSkipped) {
  SimTestLine line(Line(6,
                        "[slot 1]\nmaker = OTHERS\n"
                        "[slot 2]\nusb_ids = 0D7D:1450\n"
                        "[slot 3]\nusb_ids = 0D7E:144F\n"
                        "[slot 4]\nfault = family=page times=always -> status=2\n"
                        "[slot 5]\nmaker = ZiReDi\n"));
  // A board that fails a check is passed over without failing the scan, unlike a slot number out
  // of range.
  ASSERT_TRUE(tester_.DetectSATATesters());
  for (int s : {1, 2, 3, 4}) EXPECT_EQ(tester_.m_SlotDrive[s], 0) << "slot " << s;
  EXPECT_EQ(tester_.m_SlotDrive[5], 5);
  EXPECT_EQ(tester_.m_SlotDrive[6], 6);
  // Exactly one failed page read is expected in the log, so discovery must not repeat the command
  // after status 2.
  EXPECT_EQ(line.slot(4).Log().Count([](const sim::LoggedCommand& e) {
    return e.StartsWith({0x08, 0xF2, 0xA0}) && e.scsiStatus == 2;
  }),
            1u);
}

TEST_F(DiscoveryTest, NoTesterOnTheLineGivesFalse) {
  // The line has four devices, but in this mode they are not tester boards, so the scan finds
  // nothing to map.
  SimTestLine bridges("[line]\nslots = 4\nmode = u2a\n");
  EXPECT_FALSE(tester_.DetectSATATesters());
  for (int s = 0; s <= CSataTester::kMaxSlot; ++s) EXPECT_EQ(tester_.m_SlotDrive[s], 0);
}

TEST_F(DiscoveryTest, BoardsThatAreAwaySkippedOthersMapped) {
  // Slot 2 is absent from the bus, while slot 3 is present but its INQUIRY fails with an OS error.
  // Slot 4 keeps drive 4, so the gaps do not shift later numbers.
  SimTestLine line(Line(4, "[slot 2]\nconnected = no\n[slot 3]\nfault = family=inquiry times=always -> oserror=31\n"));
  ASSERT_TRUE(tester_.DetectSATATesters());
  EXPECT_EQ(tester_.m_SlotDrive[1], 1);
  EXPECT_EQ(tester_.m_SlotDrive[2], 0);
  EXPECT_EQ(tester_.m_SlotDrive[3], 0);
  EXPECT_EQ(tester_.m_SlotDrive[4], 4);
}

TEST_F(DiscoveryTest, QueriesUseTheDiscoveryBlocksAndTimeOut) {
  SimTestLine line(Line(1));
  ASSERT_TRUE(tester_.DetectSATATesters());
  auto log = line.slot(1).Log().Entries();
  ASSERT_EQ(log.size(), 3u) << "presence INQUIRY, mapping INQUIRY, page";
  // Byte 4 of the INQUIRY block is the allocation length, 0x24 = 36, which must agree with the
  // transfer length checked below. Comparing all 16 bytes also requires the unused tail to be
  // zero.
  const uint8_t inquiry[16] = {0x12, 0, 0, 0, 0x24};
  const uint8_t page[16] = {0x08, 0xF2, 0xA0};
  EXPECT_EQ(0, std::memcmp(log[0].cdb.data(), inquiry, 16));
  EXPECT_EQ(log[0].length, 36u);
  EXPECT_EQ(0, std::memcmp(log[2].cdb.data(), page, 16));
  EXPECT_EQ(log[2].length, 528u);
  for (const auto& e : log) {
    EXPECT_EQ(e.timeoutSeconds, 10u);
    EXPECT_EQ(e.direction, plat::DataDirection::In);
  }
}

// Two objects scan the same line one after the other, and each must fill its own table. The
// arguments must not change the result.
TEST(DiscoveryCallerForms, FlagAndTextFormsScanLikeThePlainForm) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  SimTestLine line(Line(2));
  CSataTester mainPage, settingsPage;
  EXPECT_TRUE(mainPage.DetectSATATesters(0, ""));
  EXPECT_TRUE(settingsPage.DetectSATATesters(std::string("unused")));
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(mainPage.m_SlotDrive[s], s);
    EXPECT_EQ(settingsPage.m_SlotDrive[s], s);
  }
}

}  // namespace
