// The command object and its builders on 8-slot simulated lines, in tester mode
// and in U2A mode: every slot's commands reach that slot's drive, replies agree
// with each other, and a fault on one slot leaves the others alone.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/DriveCommand.h"
#include "platform/TransportRegistry.h"
#include "sim/DriveReplies.h"
#include "sim/SimBytes.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"

namespace {

using simtest::SimTestLine;

// Slots differ so that a command reaching the wrong drive shows.
std::string EightSlots(const std::string& mode, const std::string& extra = "") {
  // The extra text goes last, so it has to open with its own section header; otherwise its lines
  // would fall under slot 6. A header may repeat an earlier one: a second "[slot 3]" adds to the
  // first, and the retry test still sees that slot's ce_count of 8.
  return "[line]\nslots = 8\nseed = 42\nmode = " + mode +
         "\n[defaults]\nserial = LINE8-{slot}\n"
         "[slot 3]\nce_count = 8\n"
         "[slot 5]\nflash_id = 2C 84 64 3C A5 00 00\nce_map = 5\n"
         "[slot 6]\nstate = boot\n" +
         extra;
}

// The parameter is true for U2A. It picks both the mode written into the scenario and the kind of
// line built from it, so each test passes Mode() and U2A() together to keep the two in step.
class LineCommandTest : public ::testing::TestWithParam<bool> {
 protected:
  bool U2A() const { return GetParam(); }
  std::string Mode() const { return U2A() ? "u2a" : "tester"; }
};

// Drive index of slot s: the PhysicalDrive number in tester mode, the 1-based
// mapping entry in U2A mode.
int IndexOf(SimTestLine& line, int s, bool u2a) { return u2a ? s : line.slot(s).DriveNumber(); }

// Unlocks the slot's drive and checks card detect, IDENTIFY, system information
// and flash IDs against that slot's own drive.
void CheckSlot(SimTestLine& line, int s, bool u2a) {
  // Callers run this in a loop over slots. A failed ASSERT leaves only this function, so the
  // remaining slots are still checked and the trace tells which one failed.
  SCOPED_TRACE("slot " + std::to_string(s));
  sim::SimSlot& slot = line.slot(s);
  const sim::DriveState& state = slot.Drive().State();
  CDriveCommand cmd(IndexOf(line, s, u2a), line.Mode());

  // The key comes first because the drive refuses the system information read below until it has
  // been sent.
  ASSERT_EQ(cmd.AP_Key(!u2a), 1);

  // Card detect directly follows the key, since the U2A branch expects the key command's status in
  // the reply. The two modes lay the reply out differently: the drive status is byte 13 through
  // the bridge and byte 8 on a board.
  uint8_t detect[16] = {};
  ASSERT_TRUE(cmd.CardDetect(detect, sizeof detect));
  if (u2a) {
    EXPECT_EQ(detect[0], 0x09);
    EXPECT_EQ(detect[13], 0x50) << "status of the key command";
  } else {
    EXPECT_EQ(detect[5], 1);
    EXPECT_EQ(detect[7], 0);
    EXPECT_EQ(detect[8], 0x50);
  }

  std::vector<uint8_t> id(512);
  ASSERT_TRUE(cmd.Identify(id.data()));
  // Offsets into the IDENTIFY data are twice the ATA word number: the serial is word 10 (byte 20),
  // the firmware revision word 23 (byte 46), the model word 27 (byte 54) and the 48-bit sector
  // count starts at word 100 (byte 200).
  EXPECT_EQ(sim::GetAtaText(&id[20], 20), state.serial);
  // A drive in boot code answers with a model that starts with QX00 instead of its own. EightSlots
  // puts slot 6 in that state, so both sides of this choice are exercised.
  const bool boot = state.code == sim::CodeState::BootCode;
  EXPECT_EQ(sim::GetAtaText(&id[54], 40).substr(0, 4), boot ? "QX00" : state.model.substr(0, 4));
  EXPECT_EQ(sim::GetAtaText(&id[46], 8), slot.Drive().RunningName());
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  const uint64_t sectors = sim::GetLe32(&id[200]) | (uint64_t{sim::GetLe32(&id[204])} << 32);
  EXPECT_EQ(sectors, sim::ExportedSectors(state));

  std::vector<uint8_t> info(512);
  ASSERT_TRUE(cmd.GetSystemInfo(info.data(), 1));
  const int ceCount = info[0];
  const uint32_t sectorsPerBlock = sim::GetLe32(&info[212]);
  const uint32_t userBlocks = sim::GetLe32(&info[216]);
  const uint32_t blocksPerCe = sim::GetLe32(&info[28]);
  EXPECT_EQ(ceCount, state.geometry.PresentCount());
  EXPECT_EQ(sim::GetLe32(&info[208]), blocksPerCe * static_cast<uint32_t>(ceCount));
  // Together these two checks pin userBlocks to the sector count divided by the block size,
  // rounded up. With 1000 sectors per block and 2500 exported sectors only 3 passes: 3000 is
  // enough and 2000 is too few.
  EXPECT_GE(uint64_t{userBlocks} * sectorsPerBlock, sectors) << "user blocks hold the exported sectors";
  EXPECT_LT(uint64_t{userBlocks - 1} * sectorsPerBlock, sectors);
  EXPECT_EQ(sim::GetLe16(&info[256]), 0) << "no start-up error";
  // Bit n of this 64-bit map stands for CE n, so the number of set bits has to equal the CE count
  // in byte 0.
  const uint64_t bitmap = sim::GetLe32(&info[328]) | (uint64_t{sim::GetLe32(&info[332])} << 32);
  EXPECT_EQ(std::popcount(bitmap), ceCount);

  // The table has 64 entries of 8 bytes, which fills the 512-byte sector; CE 5 starts at byte 40.
  // Only the first 7 bytes of an entry are compared with the single read.
  std::vector<uint8_t> table(512);
  ASSERT_TRUE(cmd.ScanAllFlashID(table.data()));
  int present = 0;
  for (int ce = 0; ce < 64; ++ce) {
    // The filler is not zero, so a read that succeeds without writing the buffer cannot pass for
    // an absent CE, which is recognised by a zero first byte.
    std::vector<uint8_t> one(512, 0xEE);
    ASSERT_TRUE(cmd.GetFlashID(one.data(), static_cast<uint32_t>(ce)));
    EXPECT_EQ(0, std::memcmp(one.data(), &table[ce * 8], 7)) << "CE " << ce;
    const bool inMap = ((bitmap >> ce) & 1) != 0;
    EXPECT_EQ(one[0] != 0, inMap) << "CE " << ce;
    if (inMap) {
      ++present;
      EXPECT_EQ(0, std::memcmp(one.data(), state.geometry.flashId.data(), 7)) << "CE " << ce;
    }
  }
  EXPECT_EQ(present, ceCount);
}

TEST_P(LineCommandTest, EverySlotReachesItsOwnDriveWithConsistentReplies) {
  SimTestLine line(EightSlots(Mode()), U2A());
  for (int s = 1; s <= 8; ++s) CheckSlot(line, s, U2A());
  // Each slot's log holds only its own commands, none faulted.
  for (int s = 1; s <= 8; ++s) {
    // The 64 single flash-ID reads in CheckSlot are enough to pass this bound, so the exact number
    // of other commands does not matter.
    EXPECT_GT(line.slot(s).Log().Size(), 60u);
    EXPECT_EQ(line.slot(s).Log().Count([](const sim::LoggedCommand& e) { return !e.Ok(); }), 0u);
  }
}

TEST_P(LineCommandTest, VendorReadBeforeTheKeyIsRefused) {
  SimTestLine line(EightSlots(Mode()), U2A());
  // Slot 2 has no settings of its own in EightSlots, so the CE count of 4 expected at the end is
  // the default one, unlike slot 3's 8.
  CDriveCommand cmd(IndexOf(line, 2, U2A()), line.Mode());
  std::vector<uint8_t> info(512);
  EXPECT_FALSE(cmd.GetSystemInfo(info.data(), 1));
  auto log = line.slot(2).Log().Entries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].scsiStatus, 2) << "CHECK CONDITION, sent once (no retry on a status)";
  EXPECT_EQ(cmd.AP_Key(false), 1);
  EXPECT_TRUE(cmd.GetSystemInfo(info.data(), 1));
  EXPECT_EQ(info[0], 4);
}

TEST_P(LineCommandTest, GeneralFailureThreeTimesThenSuccessIsRetried) {
  SimTestLine line(EightSlots(Mode(), "[slot 3]\nfault = vendor=0x13 times=3 -> oserror=31\n"), U2A());
  CDriveCommand cmd(IndexOf(line, 3, U2A()), line.Mode());
  ASSERT_EQ(cmd.AP_Key(false), 1);
  // Taken after the key, so the difference below covers only the retried read. The pauses pass on
  // the line's virtual clock.
  const uint64_t before = line.clock().NowMs();
  std::vector<uint8_t> info(512);
  EXPECT_TRUE(cmd.GetSystemInfo(info.data(), 1));
  EXPECT_EQ(info[0], 8) << "slot 3's drive answered";
  EXPECT_GE(line.clock().NowMs() - before, 150u) << "three 50 ms pauses";
  auto log = line.slot(3).Log().Entries();
  // Five entries are the key at index 0, the three failures the rule causes at 1 to 3, and the
  // attempt that succeeds at 4.
  ASSERT_EQ(log.size(), 5u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(log[i].osError, 31u);
  EXPECT_TRUE(log[4].Ok());
  for (int s : {1, 2, 4, 5, 6, 7, 8}) CheckSlot(line, s, U2A());
}

TEST_P(LineCommandTest, SemaphoreTimeOutIsReturnedAtOnce) {
  SimTestLine line(EightSlots(Mode(), "[slot 4]\nfault = ata=0xEC -> oserror=121\n"), U2A());
  // No key is sent here: IDENTIFY is answered without it, which keeps the log down to the one
  // command under test.
  CDriveCommand cmd(IndexOf(line, 4, U2A()), line.Mode());
  std::vector<uint8_t> id(512);
  EXPECT_FALSE(cmd.Identify(id.data()));
  uint8_t block[16];
  uint32_t error = 0;
  cmd.GetLastCommand(block, error);
  EXPECT_EQ(error, 121u);
  // The log is counted before the second Identify, which would add its own entry.
  EXPECT_EQ(line.slot(4).Log().Size(), 1u) << "no retry";
  EXPECT_TRUE(cmd.Identify(id.data())) << "the rule acted once";
  for (int s : {1, 2, 3, 5, 6, 7, 8}) CheckSlot(line, s, U2A());
}

using ChangeEvents = std::vector<std::pair<std::string, bool>>;

// Slot 7's flash-ID read takes its device off the bus (its rule on the line):
// the command fails with 1167 and a removal event is raised.
void DropSlot7(SimTestLine& line, CDriveCommand& cmd, ChangeEvents& events) {
  // The listener stays installed after this function returns and keeps filling the caller's
  // vector. The timed test relies on that to see the later arrival.
  line.line().SetChangeListener([&](const std::string& link, bool arrived) { events.emplace_back(link, arrived); });
  ASSERT_EQ(cmd.AP_Key(false), 1);
  std::vector<uint8_t> buf(512);
  EXPECT_FALSE(cmd.GetFlashID(buf.data(), 0));
  uint8_t block[16];
  uint32_t error = 0;
  cmd.GetLastCommand(block, error);
  EXPECT_EQ(error, 1167u);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, line.slot(7).Link());
  EXPECT_FALSE(events[0].second);
}

TEST_P(LineCommandTest, DisconnectFailsTheCommandAndLaterOpens) {
  SimTestLine line(EightSlots(Mode(), "[slot 7]\nfault = vendor=0x14 -> disconnect\n"), U2A());
  ChangeEvents events;
  CDriveCommand cmd(IndexOf(line, 7, U2A()), line.Mode());
  DropSlot7(line, cmd, events);
  std::vector<uint8_t> buf(512);

  const uint8_t identify[16] = {0x08, 0xF2, 0x71, 0x01, 0xEC, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0x01};
  // The conversion for U2A rewrites the block in place, so it works on a copy. The command goes
  // out through SendCommand because its return value separates the cases that Identify folds into
  // false: -256 while the device is gone, 2 for CHECK CONDITION while it starts, and 0 for
  // success.
  uint8_t sent[16];
  std::memcpy(sent, identify, 16);
  if (U2A()) CDriveCommand::ConvertCdbForU2A(sent);
  EXPECT_EQ(cmd.SendCommand(IndexOf(line, 7, U2A()), sent, true, buf.data(), 512, 900), -256);
  for (int s : {1, 2, 3, 4, 5, 6, 8}) CheckSlot(line, s, U2A());

  line.line().Reconnect(7);
  EXPECT_EQ(cmd.SendCommand(IndexOf(line, 7, U2A()), sent, true, buf.data(), 512, 900), 2)
      << "back on the bus, the drive is starting";
  line.clock().Advance(5'000);
  EXPECT_EQ(cmd.SendCommand(IndexOf(line, 7, U2A()), sent, true, buf.data(), 512, 900), 0);
  // The key is sent again because the drive has been through a new start since the first one.
  EXPECT_EQ(cmd.AP_Key(false), 1);
  EXPECT_TRUE(cmd.GetFlashID(buf.data(), 0)) << "the rule acted once";
}

// A timed disconnect ends at its time with an arrival event, whether or not
// anything opens the slot (in U2A mode nothing would: the mapping has no link).
TEST_P(LineCommandTest, TimedDisconnectComesBackOnItsOwn) {
  SimTestLine line(EightSlots(Mode(), "[slot 7]\nfault = vendor=0x14 -> disconnect=30000\n"), U2A());
  ChangeEvents events;
  CDriveCommand cmd(IndexOf(line, 7, U2A()), line.Mode());
  DropSlot7(line, cmd, events);
  // 29,000 and then 1,000 ms add up to the rule's 30,000, so the slot is checked shortly before
  // its return and exactly at it. No command is sent in between; advancing the clock alone brings
  // the device back.
  line.clock().Advance(29'000);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(line.slot(7).Connected());
  line.clock().Advance(1'000);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].first, line.slot(7).Link());
  EXPECT_TRUE(events[1].second);
  EXPECT_TRUE(line.slot(7).Connected());
  line.clock().Advance(2'000);  // the drive's start after coming back
  std::vector<uint8_t> buf(512);
  EXPECT_EQ(cmd.AP_Key(false), 1);
  EXPECT_TRUE(cmd.GetFlashID(buf.data(), 0));
}

// `starting = yes` puts a powered drive in its start when the line is built, on
// a bridge as on a board: busy for boot_ms, then the start status (51 once, 00 for
// good). The disk keeps the drive's size throughout, in size queries and in the
// USB tree, as the host read it when the disk appeared.
TEST_P(LineCommandTest, DrivesCanBeInTheirStartWhenTheLineIsBuilt) {
  // The second [defaults] section makes every drive start busy except slot 4, which opts out and
  // serves as the comparison.
  SimTestLine line(EightSlots(Mode(),
                              "[defaults]\nstarting = yes\nboot_ms = 3000\n[slot 2]\nstart_51 = yes\n"
                              "[slot 3]\nstart_status = 00\n[slot 4]\nstarting = no\n"),
                   U2A());
  auto sizeOf = [&](int s) {
    plat::DiskGeometry geometry;
    uint32_t error = 0;
    EXPECT_TRUE(plat::Transport().QueryGeometry("\\\\.\\PhysicalDrive" + std::to_string(line.slot(s).DriveNumber()),
                                                geometry, error));
    return static_cast<uint64_t>(geometry.diskSize);
  };
  // Slot s is child s - 1 of the hub below the root hub. Using at() makes a tree of another shape
  // throw instead of being read out of bounds.
  auto treeSectors = [&](int s) {
    const auto tree = line.line().UsbTree();
    return tree.rootHubs.at(0).children.at(0).children.at(s - 1).interfaces.at(0).units.at(0).disk.sectors;
  };
  std::vector<uint8_t> buf(512);
  // 0xD0 is the ready status 0x50 with the ATA busy bit 0x80 added.
  for (int s : {1, 2, 3}) EXPECT_EQ(line.slot(s).Drive().Status(), 0xD0) << s;
  EXPECT_EQ(line.slot(4).Drive().Status(), 0x50);
  CDriveCommand first(IndexOf(line, 1, U2A()), line.Mode());
  EXPECT_FALSE(first.Identify(buf.data())) << "not ready while it starts";
  const uint64_t sectors = sim::ExportedSectors(line.slot(1).Drive().State());
  EXPECT_EQ(sizeOf(1), sectors * 512);
  EXPECT_EQ(treeSectors(1), sectors);

  // This is exactly boot_ms, so the start has to be over at its full time and not a step later.
  line.clock().Advance(3'000);
  EXPECT_EQ(line.slot(1).Drive().Status(), 0x50);
  EXPECT_EQ(first.AP_Key(false), 1);
  EXPECT_TRUE(first.Identify(buf.data()));
  EXPECT_EQ(line.slot(2).Drive().Status(), 0x51);
  EXPECT_EQ(line.slot(3).Drive().Status(), 0x00);
  EXPECT_EQ(sizeOf(1), sectors * 512);
  EXPECT_EQ(sizeOf(3), sim::ExportedSectors(line.slot(3).Drive().State()) * 512);
}

INSTANTIATE_TEST_SUITE_P(Modes, LineCommandTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "U2A" : "Tester"; });

}  // namespace

namespace {

// Sector transfers in both block I/O layouts and through the bridge, and slots
// driven from parallel threads.
TEST(LineDataTest, BlockTransfersRoundTripInEveryLayout) {
  // The tester kind decides the layout on a board, so kind 4 is paired with layout B and kind 3
  // with layout A. The bridge is run with both layouts on the same kind.
  struct Case {
    const char* mode;
    const char* kind;
    bool u2a;
    bool layoutB;
  } cases[] = {
      {"tester", "4", false, true}, {"tester", "3", false, false}, {"u2a", "4", true, true}, {"u2a", "4", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " kind " + c.kind + (c.layoutB ? " layout B" : " layout A"));
    SimTestLine line(
        std::string("[line]\nslots = 2\nmode = ") + c.mode + "\n[defaults]\ntester_kind = " + c.kind + "\n", c.u2a);
    CDriveCommand cmd(c.u2a ? 2 : line.slot(2).DriveNumber(), line.Mode());
    std::vector<uint8_t> data(128 * 512), back(128 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    const uint64_t lba = 0x01234567;
    if (c.layoutB) {
      // The two call pairs count differently: this one takes 128 sectors, the other the same
      // transfer as 128 * 512 = 65,536 bytes.
      ASSERT_TRUE(cmd.WriteDataUDMA48Usb3(data.data(), 128, lba));
      ASSERT_TRUE(cmd.ReadDataUDMA48Usb3(back.data(), 128, lba));
    } else {
      ASSERT_TRUE(cmd.WriteDataUDMA48(data.data(), 128 * 512, lba));
      ASSERT_TRUE(cmd.ReadDataUDMA48(back.data(), 128 * 512, lba));
    }
    EXPECT_EQ(back, data);
    // A write and a read that shared a wrong address would still agree with each other, so one
    // sector is also fetched from the drive's own store without any command.
    std::vector<uint8_t> direct(512);
    line.slot(2).Drive().State().userData.Read(lba + 1, 1, direct.data());
    EXPECT_EQ(0, std::memcmp(direct.data(), &data[512], 512)) << "the sectors landed where addressed";
    EXPECT_TRUE(line.slot(1).Drive().State().userData.Empty()) << "the other slot's drive is untouched";
  }
}

TEST(LineDataTest, SlotsRunInParallelThreads) {
  SimTestLine line(EightSlots("tester"));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int s = 1; s <= 8; ++s) {
    // The slot number is captured by value because the loop goes on changing it while the threads
    // run. Each thread has its own command object and buffer; they share the line and the atomic
    // counter.
    threads.emplace_back([&, s] {
      CDriveCommand cmd(s, line.Mode());
      std::vector<uint8_t> buf(512);
      // The first failure ends the loop and leaves the counter alone, so the main thread reports
      // it as a total below 8.
      bool ok = cmd.AP_Key(true) == 1;
      for (int i = 0; i < 50 && ok; ++i) {
        ok = cmd.Identify(buf.data()) && sim::GetAtaText(&buf[20], 20) == "LINE8-0" + std::to_string(s);
        ok = ok && cmd.GetSystemInfo(buf.data(), 1);
      }
      if (ok) ++good;
    });
  }
  // Joining first makes the counter and the logs final before they are read. Each log then holds 1
  // key plus 50 rounds of 2 commands, 101 in all; a retry or a command from another slot would
  // change that number.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
  for (int s = 1; s <= 8; ++s) EXPECT_EQ(line.slot(s).Log().Size(), 101u);
}

}  // namespace
