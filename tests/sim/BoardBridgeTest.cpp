// The tester board's and the bridge's own replies, through the command object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/AtaReturnSense.h"
#include "device/DriveCommand.h"
#include "platform/Clock.h"
#include "platform/MockTransport.h"
#include "platform/TransportRegistry.h"
#include "sim/SimBytes.h"
#include "sim/SimTestLine.h"
#include "sim/SimTransportFactory.h"
#include "support/LateClock.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using simtest::SimTestLine;

// Turns a raw current reading, high byte first, into milliamps. Kinds 2 to 4 divide by 100, the
// others by 200, so one count is about 0.038 mA or 0.019 mA. Example for kind 4: the bytes 0F 5C
// are 3932, and 3932 * 0.0763 / 100 / 20 * 1000 gives 150.0 mA.
double Milliamps(const uint8_t* hiLo, int kind) {
  double r = (kind >= 2 && kind <= 4) ? 100.0 : 200.0;
  return (hiLo[0] * 256 + hiLo[1]) * 0.0763 / r / 20.0 * 1000.0;
}

// On a clock whose sleeps wake late (a loaded machine), a run of a slot's
// commands still takes the line's command time each: what a wait overslept is
// made good on the next commands, and only the last wait's lateness remains.
TEST(BoardTest, ASlotsCommandsTakeTheLinesCommandTimeWhenSleepsWakeLate) {
  const uint8_t identify[16] = {0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0xEC};
  // The two values lie on either side of the 2 ms command time. A sleep 1 ms late never owes a
  // whole command, while one 7 ms late owes more than three of them, so some commands can go
  // without a sleep.
  for (uint32_t late : {1u, 7u}) {
    SCOPED_TRACE(late);
    SimTestLine line("[line]\nslots = 1\ncommand_ms = 2\n");
    testsupport::ScopedLateClock clock(late);
    auto transport = line.line().MakeTransport();
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(line.slot(1).DriveNumber());
    uint32_t error = 0;
    // The commands go straight to the transport handle, not through CDriveCommand, so the measured
    // time is that of Send alone.
    auto handle = transport->Open(path, error);
    ASSERT_TRUE(handle) << error;
    std::vector<uint8_t> data(512);
    plat::ScsiRequest request;
    std::memcpy(request.cdb, identify, sizeof identify);
    request.direction = plat::DataDirection::In;
    request.data = data.data();
    request.length = 512;
    request.timeoutSeconds = 10;
    const uint64_t before = plat::NowMs();
    for (int i = 0; i < 100; ++i) handle->Send(request);
    const uint64_t took = plat::NowMs() - before;
    // 100 commands of 2 ms make 200 ms. If each sleep's lateness were kept, a clock 7 ms late
    // would come to about 900 ms instead of at most 207.
    EXPECT_GE(took, 200u);
    EXPECT_LE(took, 200u + late);
    if (late > 2) { EXPECT_LT(clock.clock().Sleeps(), 100u) << "a command whose whole wait is owed does not sleep"; }
  }
}

TEST(BoardTest, PageFieldsFollowTheBoardConfiguration) {
  SimTestLine line("[line]\nslots = 12\n[slot 10]\ntester_kind = 3\nusb_gen = 2\nmaker = ZiReDi\n");
  CDriveCommand cmd(10, line.Mode());
  // The 16-bit fields at 8 and 10 are read low byte first, but the current at 462 high byte first.
  // Mixing up the two orders gives wrong figures without any error.
  std::vector<uint8_t> page(528);
  ASSERT_TRUE(cmd.ReadUSBPage(page.data(), 528));
  EXPECT_EQ(sim::GetLe16(&page[8]), 0x0D7D);
  EXPECT_EQ(sim::GetLe16(&page[10]), 0x144F);
  std::string name;
  // The name takes every second byte: offsets 98 to 120 in steps of 2 give its 12 characters. The
  // slot digits are hexadecimal, so slot 10 ends in "0A".
  for (int i = 98; i <= 120; i += 2) name.push_back(static_cast<char>(page[i]));
  EXPECT_EQ(name, "SATATESTER0A") << "the page name ends in the slot digits";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[196]), 6), "ZiReDi");
  EXPECT_EQ(page[256], 2);
  EXPECT_EQ(page[258], 1) << "SATA power on";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[458]), 4), "TUCR");
  // The tolerance is smaller than one count of a kind 3 board (0.038 mA), so only the raw value 34
  // passes: 34 * 0.0763 / 100 / 20 * 1000 = 1.297.
  EXPECT_NEAR(Milliamps(&page[462], 3), 1.3, 0.01);
  EXPECT_EQ(page[484], 3);
  EXPECT_EQ(page[486], 1);
}

TEST(BoardTest, CurrentsConvertToTheConfiguredMilliamps) {
  // One kind for each divisor in Milliamps. 150 mA is about 7864 counts on kind 1 and 3932 on kind
  // 4, so a board that ignored its kind would be off by a factor of two in one of the runs.
  for (int kind : {1, 4}) {
    SimTestLine line("[line]\nslots = 1\n[slot 1]\ntester_kind = " + std::to_string(kind) +
                     "\nidle_ma = 150\nmax_ma = 420\n");
    CDriveCommand cmd(1, line.Mode());
    uint8_t idle[16] = {}, peak[16] = {};
    ASSERT_TRUE(cmd.GetCardCurrent(idle, 16));
    ASSERT_TRUE(cmd.GetMaxCurrent(peak, 16));
    // The two replies have different layouts: the present current is at bytes 10 and 11, the peak
    // at bytes 0 and 1.
    EXPECT_NEAR(Milliamps(&idle[10], kind), 150.0, 0.5) << "kind " << kind;
    EXPECT_NEAR(Milliamps(&peak[0], kind), 420.0, 0.5) << "kind " << kind;
    ASSERT_TRUE(cmd.SetCardPower(0, 48, 0, 0));
    ASSERT_TRUE(cmd.GetCardCurrent(idle, 16));
    EXPECT_EQ(idle[10] | idle[11], 0) << "no current with the card off";
  }
}

// Follows byte 8 of the reply, the drive's ATA status, through a power cycle: 0x00 without power
// or drive, 0xD0 (busy bit set) while booting, 0x50 (ready) afterwards. Bytes 5 and 7 tell an
// empty socket (4, nonzero) from an occupied one (1, 0).
TEST(BoardTest, CardDetectFollowsSocketPowerAndBoot) {
  SimTestLine line("[line]\nslots = 2\n[slot 2]\ndrive = empty\n[defaults]\nboot_ms = 1500\n");
  uint8_t reply[16] = {};
  CDriveCommand empty(2, line.Mode());
  ASSERT_TRUE(empty.CardDetect(reply, 16));
  EXPECT_EQ(reply[5], 4);
  EXPECT_NE(reply[7], 0);
  EXPECT_EQ(reply[8], 0x00);

  CDriveCommand cmd(1, line.Mode());
  // Switching off first makes the boot begin at the switch-on below, so the drive is still busy
  // until the clock has moved on by the 1500 ms of boot_ms.
  ASSERT_TRUE(cmd.SetCardPower(0, 48, 0, 0));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x00);
  ASSERT_TRUE(cmd.SetCardPower(1, 48, 0, 0));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0xD0);
  line.clock().Advance(1500);
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[5], 1);
  EXPECT_EQ(reply[7], 0);
  EXPECT_EQ(reply[8], 0x50);

  // The latch carries the output registers of the last ATA command.
  ASSERT_EQ(cmd.AP_Key(false), 1);
  // The key command leaves a 1 in both the sector count and LBA low, and the board's reply shows
  // the pair at bytes 11 and 12. In a bridge's descriptor the same two ones stand at bytes 5 and
  // 7.
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[11], 1);
  EXPECT_EQ(reply[12], 1);
}

TEST(BoardTest, FirmwareVersionIcNameVoltageAndShort) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\ntester_fw = 1.33\nshort = 3v3\nstate = boot\n");
  CDriveCommand cmd(1, line.Mode());
  uint8_t reply[16] = {};
  ASSERT_TRUE(cmd.GetTesterFwVersion(reply));
  EXPECT_EQ(reply[8], 1);
  // The part after the point comes back as two hex digits, not as a number: "1.33" gives 0x33,
  // which is 51, and not 33.
  EXPECT_EQ(reply[9], 0x33);
  ASSERT_TRUE(cmd.GetICFWName(reply));
  EXPECT_EQ(sim::GetAtaText(reply, 8), "SBRM03.0");
  EXPECT_TRUE(cmd.AdjustCardVoltage(3));
  EXPECT_EQ(line.slot(1).Board()->VoltageLevel(), 3);
  // The setting is changed on the running board and counts from the next command on, so one line
  // shows both the accepted and the refused voltage change.
  line.slot(1).Board()->MutableConfig().voltageFails = true;
  EXPECT_FALSE(cmd.AdjustCardVoltage(1));
  ASSERT_TRUE(cmd.Power_Ground_Short(reply, 16));
  // Each of the two bytes stands for its own short check. With only the 3v3 short configured, byte
  // 7 has to stay 0 while byte 8 is set.
  EXPECT_EQ(reply[7], 0);
  EXPECT_NE(reply[8], 0);
}

// The drive sleeps once the pin was asserted for devslp_sleep_ms with the feature
// on, and answers again devslp_wake_ms after the release.
TEST(BoardTest, DevslpPinPutsAnEnabledDriveToSleep) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\ndevslp_sleep_ms = 200\ndevslp_wake_ms = 500\n");
  CDriveCommand cmd(1, line.Mode());
  uint8_t reply[16] = {};
  // Argument 1 asserts the pin and 2 releases it. The 1000 ms that follow are five times the sleep
  // time, so a drive that ignored the disabled feature would be asleep by now.
  ASSERT_TRUE(cmd.DEVSLP_IO_Control(1));
  line.clock().Advance(1000);
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x50) << "feature not enabled: the pin does nothing";
  // The pin is released before the feature is enabled, so the 200 ms are counted from a new
  // assertion. With the pin still held, the time already spent could count and the "not yet
  // asleep" check would mean nothing.
  ASSERT_TRUE(cmd.DEVSLP_IO_Control(2));
  ASSERT_TRUE(cmd.DEVSLP_SET_Feature(1));
  ASSERT_TRUE(cmd.DEVSLP_IO_Control(1));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x50) << "not yet asleep";
  line.clock().Advance(200);
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0xD0);
  ASSERT_TRUE(cmd.DEVSLP_IO_Control(2));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0xD0) << "still waking";
  line.clock().Advance(500);
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x50);
}

// A healthy drive would read 0xD0 after the assertion and 0x50 after the release. Each fault
// differs in just one of the two readings: never-sleeps in the first, never-wakes in the second.
// The 60 s waits leave ample time for a normal change of state.
TEST(BoardTest, DevslpFaults) {
  for (const char* fault : {"never-sleeps", "never-wakes"}) {
    SCOPED_TRACE(fault);
    SimTestLine line(std::string("[line]\nslots = 1\n[slot 1]\ndevslp_fault = ") + fault + "\n");
    CDriveCommand cmd(1, line.Mode());
    uint8_t reply[16] = {};
    ASSERT_TRUE(cmd.DEVSLP_SET_Feature(1));
    ASSERT_TRUE(cmd.DEVSLP_IO_Control(1));
    line.clock().Advance(60'000);
    ASSERT_TRUE(cmd.CardDetect(reply, 16));
    const bool neverSleeps = std::string(fault) == "never-sleeps";
    EXPECT_EQ(reply[8], neverSleeps ? 0x50 : 0xD0);
    ASSERT_TRUE(cmd.DEVSLP_IO_Control(2));
    line.clock().Advance(60'000);
    ASSERT_TRUE(cmd.CardDetect(reply, 16));
    EXPECT_EQ(reply[8], neverSleeps ? 0x50 : 0xD0);
  }
}

TEST(BridgeTest, RawBoardBlocksAreRefusedAndTheDescriptorCarriesTheLastCommand) {
  SimTestLine line("[line]\nslots = 2\nmode = u2a\n", true);
  CDriveCommand cmd(2, line.Mode());
  std::vector<uint8_t> page(528, 0x77);
  EXPECT_FALSE(cmd.ReadUSBPage(page.data(), 528));
  auto log = line.slot(2).Log().Entries();
  // A single entry shows that creating the command object sent nothing to this slot and that the
  // refused block was not tried again. Its status 2 is CHECK CONDITION.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].StartsWith({0x08, 0xF2, 0xA0}));
  EXPECT_EQ(log[0].scsiStatus, 2);
  uint8_t fw[16] = {};
  EXPECT_FALSE(cmd.GetTesterFwVersion(fw));

  ASSERT_EQ(cmd.AP_Key(false), 1);
  std::vector<uint8_t> buf(512);
  ASSERT_TRUE(cmd.GetSystemInfo(buf.data(), 1));
  uint8_t desc[16] = {};
  ASSERT_TRUE(cmd.CardDetect(desc, 16));
  // On a bridge CardDetect returns the ATA status descriptor: code 0x09, then the length 0x0C of
  // what follows, 14 bytes in all, with the drive status last at byte 13. Byte 14 keeps the zero
  // from the buffer's initialisation.
  EXPECT_EQ(desc[0], 0x09);
  EXPECT_EQ(desc[1], 0x0C);
  EXPECT_EQ(desc[13], 0x50);
  EXPECT_EQ(desc[14], 0) << "14 bytes only";
}

// A strict bridge reads ATA PASS-THROUGH by the standard: the registers come back
// in descriptor sense data (protocol 15 and CK_COND), and a data phase that does
// not match the block is refused, or waited for until the time-out when the host
// gives too little. Each block goes through the command object, which counts a
// CHECK CONDITION that only carries the registers as done.
TEST(BridgeTest, StrictBridgeReadsPassThroughBlocksByTheStandard) {
  using plat::DataDirection;
  struct Case {
    const char* what;
    // The CDB as hex text. Bits 4 to 1 of the second byte are the protocol: 08 is 4 (PIO in), 0A
    // is 5 (PIO out), 06 is 3 (non-data), 1E is 15 (return registers). The third byte 0E is T_DIR
    // (08), block units (04) and length in the count field (02); 2E adds CK_COND (20), 06 drops
    // T_DIR and 0C drops the length.
    const char* block;
    DataDirection direction;
    uint32_t length;
    // What SendCommand returns: 0 when done, 2 for a CHECK CONDITION that is a real refusal, 121
    // for the time-out. Rows with key 0x01 expect 0, because that sense only carries the
    // registers.
    int result;
    uint8_t key;        // sense key of the answer (0: none)
    uint8_t status;     // drive status in the returned registers (0: none returned)
    uint64_t waitedMs;  // beyond the command time
  } cases[] = {
      {"register read: no data, registers in the sense", "A1 1E 2E 00 01", DataDirection::In, 14, 0, 0x01, 0x50, 0},
      {"IDENTIFY", "A1 08 0E 00 01 00 00 00 A0 EC", DataDirection::In, 512, 0, 0, 0, 0},
      {"IDENTIFY with CK_COND: data, then the registers", "A1 08 2E 00 01 00 00 00 A0 EC", DataDirection::In, 512, 0,
       0x01, 0x50, 0},
      {"refused by the drive: registers with the refusal", "A1 08 0E 14 01 00 00 00 A0 21", DataDirection::In, 512, 2,
       0x0B, 0x51, 0},
      {"T_DIR against the protocol", "A1 08 06 00 01 00 00 00 A0 EC", DataDirection::In, 512, 2, 0x05, 0, 0},
      {"host direction against the protocol", "A1 08 0E 00 01 00 00 00 A0 EC", DataDirection::Out, 512, 2, 0x05, 0, 0},
      {"data without T_LENGTH", "A1 08 0C 00 01 00 00 00 A0 EC", DataDirection::In, 512, 2, 0x05, 0, 0},
      {"count 0 with data", "A1 08 0E 00 00 00 00 00 A0 EC", DataDirection::In, 512, 2, 0x05, 0, 0},
      {"more data than the count", "A1 08 0E 00 01 00 00 00 A0 EC", DataDirection::In, 1024, 2, 0x05, 0, 0},
      {"non-data protocol with a length", "A1 06 0E 00 01 00 00 00 A0 E7", DataDirection::None, 0, 2, 0x05, 0, 0},
      {"one block out announced, none given: waits for it", "A1 0A 06 00 01 00 00 00 E0 30", DataDirection::None, 0,
       121, 0, 0, 900'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new line, so registers or sense data left by one block can't satisfy the
    // checks of the next.
    SimTestLine line("[line]\nslots = 1\nmode = u2a\n[slot 1]\nbridge_sat = strict\n", true);
    CDriveCommand cmd(1, line.Mode());
    std::vector<uint8_t> block = plat::HexBytes(c.block);
    block.resize(16, 0);
    // Large enough for the longest case, 1024 bytes. The 0xEE filling shows whether a command
    // wrote into the buffer.
    std::vector<uint8_t> data(1024, 0xEE);
    const uint64_t before = plat::NowMs();
    // Without a data phase the buffer pointer is null, so the PIO-out row announces a block the
    // host never supplies. The last argument is the time-out in seconds: 900 s is the 900'000 ms
    // that row expects.
    const int result = cmd.SendCommand(1, block.data(), c.direction == DataDirection::In,
                                       c.direction == DataDirection::None ? nullptr : data.data(), c.length, 900);
    EXPECT_EQ(result, c.result);
    const SenseSummary sense = DecodeSense(cmd.LastRequestBlock().sense, sizeof cmd.LastRequestBlock().sense);
    EXPECT_EQ(sense.key, c.key);
    if (c.key == 0x05) { EXPECT_EQ(sense.asc, 0x24) << "invalid field in the block"; }
    EXPECT_EQ(cmd.ReturnedRegisters().has_value(), c.status != 0);
    if (c.status != 0 && cmd.ReturnedRegisters()) {
      EXPECT_TRUE(sense.descriptorFormat);
      EXPECT_EQ((*cmd.ReturnedRegisters())[atareturn::kStatus], c.status);
    }
    if (std::string(c.block).rfind("A1 1E", 0) == 0) { EXPECT_EQ(data[0], 0xEE) << "the register read moves no data"; }
    // Refused blocks cost one command time too, so that is taken off before comparing. The values
    // are unsigned: a command that took less would wrap to a huge number and fail here.
    EXPECT_EQ(plat::NowMs() - before - line.line().Spec().commandMs, c.waitedMs);
  }
}

// The same command object and steps on both kinds of bridge: the register read,
// SMART status with its registers, and the thermal control with its zero block.
TEST(BridgeTest, RegisterRepliesAreAlikeFromBothKindsOfBridge) {
  for (simtest::LineKind kind : simtest::kBridgeKinds) {
    SCOPED_TRACE(simtest::KindName(kind));
    SimTestLine line("[line]\nslots = 1\nmode = u2a\n[slot 1]\nsmart_status = exceeded\nthermal_sensor = 1\n", kind);
    CDriveCommand cmd(1, line.Mode());
    ASSERT_EQ(cmd.AP_Key(false), 1);
    uint8_t reply[16] = {};
    ASSERT_TRUE(cmd.CardDetect(reply, 16));
    EXPECT_EQ(plat::HexText(reply, 14), "09 0C 00 00 00 01 00 01 00 00 00 00 A0 50") << "count and LBA low of the key";

    // The call succeeds although the drive reports an exceeded threshold. That verdict is only in
    // the registers, as F4 in LBA mid and 2C in LBA high, so a caller has to read them as well.
    ASSERT_TRUE(cmd.SMART_Return_Status());
    if (kind == simtest::LineKind::StrictBridge) {
      ASSERT_TRUE(cmd.ReturnedRegisters().has_value());
      EXPECT_EQ((*cmd.ReturnedRegisters())[atareturn::kLbaMid], 0xF4);
      EXPECT_EQ((*cmd.ReturnedRegisters())[atareturn::kLbaHigh], 0x2C);
    } else {
      EXPECT_FALSE(cmd.ReturnedRegisters().has_value()) << "a lenient bridge ignores CK_COND";
    }
    // CardDetect gives the SMART registers on both kinds. On the strict bridge they already came
    // with the sense data, and they can still be read here.
    ASSERT_TRUE(cmd.CardDetect(reply, 16));
    EXPECT_EQ(reply[atareturn::kLbaMid], 0xF4);
    EXPECT_EQ(reply[atareturn::kLbaHigh], 0x2C);

    const uint64_t before = plat::NowMs();
    ASSERT_TRUE(cmd.DetectThermalSensor(1));
    EXPECT_LT(plat::NowMs() - before, 1000u) << "no wait for a data phase";
    // The thermal call returned without waiting, so the sensor's answer is fetched from the
    // registers after 10 s on the line's clock.
    line.clock().Advance(10'000);
    ASSERT_TRUE(cmd.CardDetect(reply, 16));
    EXPECT_EQ(reply[atareturn::kStatus], 0x50);
    EXPECT_EQ(reply[atareturn::kLbaLow], 1) << "the sensor answered";
  }
}

TEST(SimFactoryTest, ConfiguredTransportBuildsTheNamedScenario) {
  testsupport::TempDir dir;
  // Declared after the folder and therefore destroyed before it, so the working folder is left
  // before the temporary one goes.
  testsupport::ScopedCurrentDir cwd(dir.path());
  testsupport::ScopedEnv scenario("FERRO_SIMSCENARIO", "line-32");
  testsupport::ScopedEnv transport("FERRO_TRANSPORT", "sim");
  testsupport::ScopedEnv sysfs("FERRO_SYSFSROOT", dir.file("sys"));
  // Registration comes before the install, which looks up the transport by the name "sim". All
  // environment settings are in place by then too, since they decide what gets built.
  sim::RegisterSimTransport();
  EXPECT_FALSE(sim::FindScenarioFile("line-32").empty());
  ASSERT_TRUE(plat::InstallConfiguredTransport());
  auto line = sim::ActiveSimLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->SlotCount(), 32);
  EXPECT_TRUE(std::filesystem::exists(line->Slot(32).BlockPath()));
  EXPECT_EQ(line->Slot(1).Log().Capacity(), sim::kProgramCommandLogEntries) << "the program keeps a small log";
  // Takes the installed transport out before the next install. The later checks call ActiveSimLine
  // again, because the variable above belongs to the first line.
  plat::SetTransport(nullptr);

  // The platform setting sizes the program's log (0: none); the scenario's own key wins.
  testsupport::ScopedEnv off("FERRO_SIMCOMMANDLOG", "0");
  ASSERT_TRUE(plat::InstallConfiguredTransport());
  EXPECT_EQ(sim::ActiveSimLine()->Slot(1).Log().Capacity(), 0u);
  plat::SetTransport(nullptr);
  // The stream is a temporary, closed at the end of this statement, so the scenario is complete on
  // disk before the install reads it.
  std::ofstream(dir.file("logged.ini")) << "[line]\nslots = 2\ncommand_log = 50\n";
  // The log setting "0" is still in force here, so a capacity of 50 can only come from the
  // scenario's command_log key.
  testsupport::ScopedEnv named("FERRO_SIMSCENARIO", dir.file("logged.ini"));
  ASSERT_TRUE(plat::InstallConfiguredTransport());
  EXPECT_EQ(sim::ActiveSimLine()->Slot(2).Log().Capacity(), 50u);
  plat::SetTransport(nullptr);
}

// A log keeps its newest entries up to its size, oldest first, fault texts with
// them; a log of size 0 keeps nothing while the line works as before.
TEST(CommandLogTest, KeepsTheNewestEntriesUpToItsSize) {
  std::vector<uint8_t> buf(512);
  {
    SimTestLine off("[line]\nslots = 1\ncommand_log = 0\n");
    CDriveCommand cmd(off.slot(1).DriveNumber(), off.Mode());
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(cmd.Identify(buf.data()));
    EXPECT_EQ(off.slot(1).Log().Size(), 0u);
  }
  SimTestLine line("[line]\nslots = 1\ncommand_log = 10\n[slot 1]\nfault = ata=0xEC at=12 -> status=2\n");
  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  // The results are not checked because the twelfth IDENTIFY is meant to fail. With room for 10,
  // the log drops the first two commands and keeps 3 to 12, so the faulted one is still there to
  // be found.
  for (int i = 0; i < 12; ++i) cmd.Identify(buf.data());
  const auto entries = line.slot(1).Log().Entries();
  EXPECT_EQ(entries.size(), 10u);
  auto faulted = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return !e.fault.empty(); });
  ASSERT_NE(faulted, entries.end());
  EXPECT_EQ(faulted->fault, "ata=0xEC at=12 -> status=2");
  EXPECT_EQ(faulted->scsiStatus, 2);
  // The strict comparison also relies on every command taking some time on the clock; two entries
  // with the same time would fail it.
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_GT(entries[i].timeMs, entries[i - 1].timeMs) << "oldest first";
  // Puts a ceiling on the memory of a log entry, so a field added to it that goes past 40 bytes is
  // noticed here.
  EXPECT_LE(sim::CommandLog::EntryBytes(), 40u);
}

}  // namespace
