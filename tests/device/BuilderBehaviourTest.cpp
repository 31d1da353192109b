// What the builders do beyond their bytes: the access key's results and its
// configurable pattern, reply checks, pacing on the clock, buffer handling, U2A
// commands that are never sent, and the refusal of values that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "device/AccessKey.h"
#include "device/BuilderTestSupport.h"
#include "device/DriveCommand.h"
#include "platform/MockTransport.h"
#include "support/ScopedMockTransport.h"
#include "support/ScopedVirtualClock.h"

namespace {

using buildertest::Buffers;
using buildertest::kDrive;
using buildertest::ScopedAccessKeySetting;
using buildertest::ScopedMode;

// Bytes 4 to 10 carry the seven pattern bytes in order. Byte 11 is 0 when no read-back is asked
// for and 1 in the block below, whose send then takes 16 bytes in.
constexpr const char* kKeyTester = "08 F2 71 00 8A 51 0A 5A A5 7E A0 00";
constexpr const char* kKeyTesterReadBack = "08 F2 71 00 8A 51 0A 5A A5 7E A0 01";
// The bridge form moves the first pattern byte to the end: 51 to A0 fill bytes 3 to 8, and 8A
// lands in byte 9.
constexpr const char* kKeyU2A = "A1 06 00 51 0A 5A A5 7E A0 8A";

// One clock and one mock serve a whole test, so sleep counts add up over all the commands a test
// sends, and each expectation is scripted just before the call that consumes it.
class BuilderBehaviourTest : public ::testing::Test {
 protected:
  // A test that needs another pattern declares its own setting inside its body. That one saves the
  // value set here and puts it back when it goes out of scope, so the two nest.
  ScopedAccessKeySetting key_;
  testsupport::ScopedVirtualClock clock_;
  testsupport::ScopedMockTransport mock_;
};

// ---- access key ----

TEST_F(BuilderBehaviourTest, AccessKeyWithReadBackTellsAcceptedFromRefused) {
  // The script is a function rather than a finished expectation because the cases share the
  // fixture's mock, and each may be queued only when its own turn comes.
  struct Case {
    const char* name;
    std::function<void(plat::MockTransport&)> script;
    // AP_Key returns three values: 1 when the reply shows the key was taken, 2 when the command
    // went through but the reply says otherwise, 0 when the command itself failed. Acceptance
    // needs reply byte 1 = 01, byte 2 = 01 and byte 6 = 50 together; the three cases with result 2
    // each break just one of these.
    int expected;
  } cases[] = {
      {"accepted", [](plat::MockTransport& m) { m.Expect(kKeyTesterReadBack).In(16).Reply("00 01 01 00 00 00 50"); },
       1},
      {"status 0x51", [](plat::MockTransport& m) { m.Expect(kKeyTesterReadBack).In(16).Reply("00 01 01 00 00 00 51"); },
       2},
      {"byte 1 not set",
       [](plat::MockTransport& m) { m.Expect(kKeyTesterReadBack).In(16).Reply("00 00 01 00 00 00 50"); }, 2},
      {"byte 2 not set",
       [](plat::MockTransport& m) { m.Expect(kKeyTesterReadBack).In(16).Reply("00 01 00 00 00 00 50"); }, 2},
      {"check condition", [](plat::MockTransport& m) { m.Expect(kKeyTesterReadBack).In(16).Status(2); }, 0},
      {"time-out", [](plat::MockTransport& m) { m.Expect(kKeyTesterReadBack).In(16).OsError(121); }, 0},
  };
  ScopedMode mode(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(*mock_);
    CDriveCommand command(kDrive, mode.Mode());
    // A caller that treats the result as a boolean would take 2, a refused key, for success;
    // compare with 1.
    EXPECT_EQ(command.AP_Key(true), c.expected);
    EXPECT_TRUE(mock_->Verify());
  }
}

// With no reply to look into, 1 means only that the command went through. A key the device did not
// accept cannot be told apart here, which is what the read-back is for.
TEST_F(BuilderBehaviourTest, AccessKeyWithoutReadBackIsOneWhenSentAndZeroWhenNot) {
  ScopedMode mode(false);
  CDriveCommand command(kDrive, mode.Mode());
  mock_->Expect(kKeyTester).NoData();
  EXPECT_EQ(command.AP_Key(false), 1);
  // The same command object is used again after a success, so the 0 has to come from this send and
  // not from a remembered result.
  mock_->Expect(kKeyTester).NoData().OsError(1167);
  EXPECT_EQ(command.AP_Key(false), 0);
}

// The argument true is passed on purpose: the bridge form has no data phase, so the read-back
// request is dropped and the result can only be 1 or 0 in these two sends.
TEST_F(BuilderBehaviourTest, AccessKeyInU2AModeGoesInItsOwnFormAndIsNeverReadBack) {
  ScopedMode mode(true);
  CDriveCommand command(kDrive, mode.Mode());
  mock_->Expect(kKeyU2A).NoData();
  EXPECT_EQ(command.AP_Key(true), 1);
  // CHECK CONDITION gives 0, a failed command, and not the 2 that a bad read-back reply gives in
  // tester mode.
  mock_->Expect(kKeyU2A).NoData().Status(2);
  EXPECT_EQ(command.AP_Key(true), 0);
}

TEST_F(BuilderBehaviourTest, AccessKeyPatternComesFromTheSetting) {
  // Seven distinct values make each byte's position visible in the blocks below. Only the first
  // has the 0x prefix, so prefixed and plain bytes may be mixed.
  ScopedAccessKeySetting setting("0x01 02 03 04 05 06 07");
  {
    ScopedMode mode(false);
    CDriveCommand command(kDrive, mode.Mode());
    mock_->Expect("08 F2 71 00 01 02 03 04 05 06 07 00").NoData();
    EXPECT_EQ(command.AP_Key(false), 1);
  }
  {
    ScopedMode mode(true);
    CDriveCommand command(kDrive, mode.Mode());
    // 01, the first byte of the setting, goes out last, after 02 to 07; in the tester block above,
    // the order is that of the setting.
    mock_->Expect("A1 06 00 02 03 04 05 06 07 01").NoData();
    EXPECT_EQ(command.AP_Key(false), 1);
  }
}

// Three bytes instead of seven. The built-in pattern is not used as a fallback, since a wrong
// setting would then go unnoticed.
TEST_F(BuilderBehaviourTest, AccessKeyWithAMalformedSettingIsNotSent) {
  ScopedAccessKeySetting setting("8A 51 0A");
  ScopedMode mode(false);
  CDriveCommand command(kDrive, mode.Mode());
  EXPECT_EQ(command.AP_Key(true), 0);
  // The return value 0 is the same as for a failed send; error 87 (invalid parameter) together
  // with an empty send list shows that the setting was the cause.
  EXPECT_EQ(command.m_LastError, 87u);
  EXPECT_TRUE(mock_->Sent().empty());
}

TEST(AccessKeyText, ParsesSevenHexBytesAndNothingElse) {
  EXPECT_EQ(ParseAccessKey("8A 51 0A 5A A5 7E A0"), kDefaultAccessKey);
  // Prefix and digits may be in either case, and blanks at both ends are skipped.
  EXPECT_EQ(ParseAccessKey("  0x8a 0X51 0a 5a a5 7e a0 "), kDefaultAccessKey);
  // A single digit is a whole byte, so no leading zero is needed.
  EXPECT_EQ(ParseAccessKey("1 2 3 4 5 6 7"), (AccessKeyPattern{1, 2, 3, 4, 5, 6, 7}));
  // The refused texts include six bytes and eight bytes, 1A0 (416, more than a byte holds), a
  // digit that is not hexadecimal, commas as separators, and a 0x with no digits after it.
  for (const char* bad : {"", "8A 51 0A 5A A5 7E", "8A 51 0A 5A A5 7E A0 00", "8A 51 0A 5A A5 7E 1A0",
                          "8A 51 0A 5A A5 7E G0", "8A,51,0A,5A,A5,7E,A0", "0x 51 0A 5A A5 7E A0"}) {
    EXPECT_FALSE(ParseAccessKey(bad).has_value()) << bad;
  }
  EXPECT_EQ(FormatAccessKey(kDefaultAccessKey), "8A 51 0A 5A A5 7E A0");
  // Formatting and parsing must undo each other, also at the ends of the byte range, 0 and FF.
  EXPECT_EQ(ParseAccessKey(FormatAccessKey({0, 0xFF, 1, 2, 3, 4, 5})), (AccessKeyPattern{0, 0xFF, 1, 2, 3, 4, 5}));
}

// ---- replies looked into by the builder ----

TEST_F(BuilderBehaviourTest, AdjustCardVoltageFailsWhenTheBoardReportsAnError) {
  // The 03 in byte 4 is the level passed to AdjustCardVoltage(3) below.
  const char* block = "08 F2 50 18 03 00 00 00 00 00 00 01";
  // The transport succeeds in all four cases, so only the reply decides. A nonzero value in byte
  // 10, 11 or 12 means failure, tried one byte at a time; the first case has FF in bytes 13 to 15
  // to show that these are not looked at.
  struct Case {
    const char* reply;
    bool expected;
  } cases[] = {
      {"00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF", true},
      {"00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00", false},
      {"00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00", false},
      {"00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00", false},
  };
  ScopedMode mode(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    mock_->Expect(block).Timeout(CDriveCommand::kBoardTimeoutSeconds).In(16).Reply(c.reply);
    CDriveCommand command(kDrive, mode.Mode());
    EXPECT_EQ(command.AdjustCardVoltage(3), c.expected);
  }
}

// The caller asks for 16 bytes, the size the tester form is used with, but the bridge gives 14.
// The copy is therefore limited by both the reply and the caller's length.
TEST_F(BuilderBehaviourTest, CardDetectInU2AModeReadsTheBridgeReplyAndNeverOverrunsTheCaller) {
  ScopedMode mode(true);
  const std::string reply = "09 0C 00 00 00 01 00 00 00 00 00 00 A0 50";
  {
    mock_->Expect("A1 1E 2E 00 01").In(14).Reply(reply);
    // The EE fill makes an untouched byte recognisable, as it does not occur in the reply.
    std::vector<uint8_t> buf(16, 0xEE);
    CDriveCommand command(kDrive, mode.Mode());
    ASSERT_TRUE(command.CardDetect(buf.data(), 16));
    EXPECT_EQ(plat::HexText(buf.data(), 14), reply);
    EXPECT_EQ(buf[14], 0xEE);  // the two bytes the bridge does not give stay the caller's
  }
  {
    mock_->Expect("A1 1E 2E 00 01").In(14).Reply(reply);
    std::vector<uint8_t> buf(12, 0xEE);  // a short buffer: only what fits is copied
    // Growing the vector keeps the first 12 bytes at EE and adds four of 77. An overrun of the
    // 12-byte length would thus hit memory the test owns and can inspect.
    buf.resize(16, 0x77);                // guard bytes behind the caller's length
    CDriveCommand command(kDrive, mode.Mode());
    ASSERT_TRUE(command.CardDetect(buf.data(), 12));
    // Twelve bytes as text take 12 * 3 - 1 = 35 characters: two digits each and a blank between
    // neighbours.
    EXPECT_EQ(plat::HexText(buf.data(), 12), reply.substr(0, 12 * 3 - 1));
    EXPECT_EQ(buf[12], 0x77);
    EXPECT_EQ(buf[13], 0x77);
  }
}

// A bridge that follows the standard answers the register read with CHECK
// CONDITION, the registers in the sense data and no data; the caller gets the same
// 14 bytes as from a bridge that returns them as data. A refusal stays a failure.
TEST_F(BuilderBehaviourTest, CardDetectInU2AModeTakesTheRegistersFromTheSense) {
  ScopedMode mode(true);
  const std::string registers = "09 0C 00 00 00 01 00 01 00 00 00 00 A0 50";  // count 1, LBA low 1
  // The descriptor case holds the 14 bytes ready-made from sense byte 8. In the fixed case they
  // must be rebuilt: sense bytes 3 to 6 give error 00, status 50, device A0 and count 01, and byte
  // 9 gives LBA low 01. These land in result bytes 3, 13, 12, 5 and 7. The refused case has sense
  // key 5, so its CHECK CONDITION is a real error and carries no registers.
  struct Case {
    const char* what;
    std::string sense;
    bool ok;
  } cases[] = {
      {"descriptor format", "72 01 00 1D 00 00 00 0E " + registers, true},
      {"fixed format", "70 00 01 00 50 A0 01 0A 00 01 00 00 00 1D", true},
      {"refused", "70 00 05 00 00 00 00 0A 00 00 00 00 24 00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Status and sense are the same kind of answer in all three cases; the builder has to read the
    // sense before it may treat status 2 as a failure.
    mock_->Expect("A1 1E 2E 00 01").In(14).Status(2).Sense(plat::HexBytes(c.sense));
    std::vector<uint8_t> buf(16, 0xEE);
    CDriveCommand command(kDrive, mode.Mode());
    EXPECT_EQ(command.CardDetect(buf.data(), 16), c.ok);
    if (c.ok) { EXPECT_EQ(plat::HexText(buf.data(), 14), registers); }
    // Holds for the refusal too: byte 14 lies beyond the registers and is left alone whatever the
    // outcome.
    EXPECT_EQ(buf[14], 0xEE);
  }
}

// In U2A mode SMART RETURN STATUS asks for its registers (CK_COND) and keeps what
// the bridge returns with it.
TEST_F(BuilderBehaviourTest, SmartReturnStatusInU2AModeKeepsTheRegistersItCameBackWith) {
  ScopedMode mode(true);
  // F4 in byte 9 and 2C in byte 11 are the LBA mid and high values by which ATA reports that a
  // SMART threshold was exceeded.
  const std::string registers = "09 0C 00 00 00 00 00 00 00 F4 00 2C A0 50";
  mock_->Expect("A1 06 20 DA 00 00 4F C2 A0 B0")
      .Status(2)
      .Sense(plat::HexBytes("72 01 00 1D 00 00 00 0E " + registers));
  CDriveCommand command(kDrive, mode.Mode());
  // True means that the command was carried out, not that the drive is healthy: the registers here
  // report an exceeded threshold. A caller has to read ReturnedRegisters() for the verdict.
  ASSERT_TRUE(command.SMART_Return_Status());
  ASSERT_TRUE(command.ReturnedRegisters().has_value());
  EXPECT_EQ(plat::HexText(command.ReturnedRegisters()->data(), 14), registers);

  mock_->Expect("A1 06 20 DA 00 00 4F C2 A0 B0");  // a bridge that ignores CK_COND
  ASSERT_TRUE(command.SMART_Return_Status());
  // The object still held registers from the first call. They must be dropped when a later answer
  // has none, or the old verdict would pass for the new one.
  EXPECT_FALSE(command.ReturnedRegisters().has_value());
}

TEST_F(BuilderBehaviourTest, ReadUSBPageClearsTheCallerBufferEvenWhenTheReadFails) {
  ScopedMode mode(false);
  // Filled with AA so that the zeros found afterwards can only have come from the call.
  std::vector<uint8_t> page(528, 0xAA);
  mock_->Expect("08 F2 A0").Timeout(10).In(528).OsError(1167);
  CDriveCommand command(kDrive, mode.Mode());
  EXPECT_FALSE(command.ReadUSBPage(page.data(), 528));
  EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0; }));
}

// ---- U2A commands that are never sent ----

TEST_F(BuilderBehaviourTest, U2AModeReportsCardResetAndCurrentClearAsDoneWithoutTouchingTheDevice) {
  ScopedMode mode(true);
  CDriveCommand command(kDrive, mode.Mode());
  EXPECT_TRUE(command.PowerResetCard(32, 0, 0, true));
  EXPECT_TRUE(command.ClearCurrentBuffer());
  // This has to stand before the page read below, which does open the device.
  EXPECT_TRUE(mock_->OpenAttempts().empty());
  // The board information page still goes out raw.
  mock_->Expect("08 F2 A0").Timeout(10).In(528);
  std::vector<uint8_t> page(528);
  EXPECT_TRUE(command.ReadUSBPage(page.data(), 528));
}

// ---- pacing ----

TEST_F(BuilderBehaviourTest, SetScanBadParameterAgainstASilentDriveSendsTenTimesAndSleepsEleven) {
  ScopedMode mode(false);
  Buffers buffers;
  mock_->Expect("08 F2 71 09 31 70 01 00 10 00 A0 01").Out(512).Times(10).OsError(121);
  CDriveCommand command(kDrive, mode.Mode());
  EXPECT_FALSE(command.SetScanBadParameter(buffers.out.data()));
  EXPECT_EQ(mock_->Sent().size(), 10u);
  // One sleep comes before the first try and one after each of the ten failures, the last
  // included: 1 + 10 = 11, at 100 ms each 1100 ms.
  EXPECT_EQ(clock_->SleepCount(), 11u);
  EXPECT_EQ(clock_->TotalSleptMs(), 1100u);
}

TEST_F(BuilderBehaviourTest, SetScanBadParameterStopsAtTheFirstSuccessAndSettles) {
  ScopedMode mode(false);
  Buffers buffers;
  // Two refusals followed by one success; a fourth send would find no expectation left.
  mock_->Expect("08 F2 71 09 31 70 01 00 10 00 A0 01").Out(512).Times(2).Status(2);
  mock_->Expect("08 F2 71 09 31 70 01 00 10 00 A0 01").Out(512);
  CDriveCommand command(kDrive, mode.Mode());
  EXPECT_TRUE(command.SetScanBadParameter(buffers.out.data()));
  EXPECT_EQ(mock_->Sent().size(), 3u);
  // 100 ms before, 100 ms after each of the two failures, 100 ms after the success.
  EXPECT_EQ(clock_->SleepCount(), 4u);
  EXPECT_EQ(clock_->TotalSleptMs(), 400u);
}

TEST_F(BuilderBehaviourTest, SetScanBadParameterUsb3TriesOnceWithoutPacing) {
  ScopedMode mode(false);
  Buffers buffers;
  // The block differs from the paced variant's in byte 3 (03, not 09) and byte 8 (00, not 10). The
  // time-out is scripted once, so a retry would not be covered.
  mock_->Expect("08 F2 71 03 31 70 01 00 00 00 A0 01").Out(512).OsError(121);
  CDriveCommand command(kDrive, mode.Mode());
  EXPECT_FALSE(command.SetScanBadParameterUsb3(buffers.out.data()));
  EXPECT_EQ(clock_->SleepCount(), 0u);
}

TEST_F(BuilderBehaviourTest, PowerResetTesterSettlesAfterSuccessOnly) {
  ScopedMode mode(false);
  CDriveCommand command(kDrive, mode.Mode());
  mock_->Expect("08 F2 90 80 00 20").Timeout(30).NoData();
  EXPECT_TRUE(command.PowerResetTester(0x20));
  EXPECT_EQ(clock_->SleepCount(), 1u);
  EXPECT_EQ(clock_->TotalSleptMs(), 100u);

  mock_->Expect("08 F2 90 80 00 20").Timeout(30).NoData().OsError(21);
  EXPECT_FALSE(command.PowerResetTester(0x20));
  // The count is still the 1 from the successful call, so the failure added no sleep.
  EXPECT_EQ(clock_->SleepCount(), 1u);
}

// ---- values that do not fit their field ----

TEST_F(BuilderBehaviourTest, ValuesThatDoNotFitTheirFieldAreRefusedWithoutSending) {
  using C = CDriveCommand;
  // Each case spoils one argument. Some limits apply after a conversion: the BBT write offset is
  // counted in sectors of 512 bytes, so 0x2000000 becomes 0x10000, one more than two bytes hold,
  // while 0x21401 is no multiple of 512 at all.
  struct Case {
    const char* name;
    std::function<bool(C&, Buffers&)> call;
  } cases[] = {
      {"vendor count 256", [](C& c, Buffers& b) { return c.GetSystemInfo(b.in.data(), 256); }},
      {"vendor count negative",
       [](C& c, Buffers& b) { return c.Vender_Send_Seed(b.out.data(), static_cast<uint32_t>(-1)); }},
      {"caller byte 0x100", [](C& c, Buffers& b) { return c.VendorRead11(b.in.data(), 0x100, 0, 0, 1); }},
      {"flash number 256", [](C& c, Buffers& b) { return c.GetFlashID(b.in.data(), 256); }},
      {"unique-ID address 0x10000", [](C& c, Buffers& b) { return c.ReadUniqueID(b.in.data(), 0, 0x10000); }},
      {"log offset 0x10000", [](C& c, Buffers& b) { return c.Get_RDT_BadBlock_Log(b.in.data(), 0, 0x10000, 1); }},
      {"special log offset 0x10000",
       [](C& c, Buffers& b) { return c.Get_RDT_BadBlock_SpecialLog(b.in.data(), 1, 0x10000); }},
      {"BBT table offset 0x10000", [](C& c, Buffers& b) { return c.ReadBBT(b.in.data(), 1, 0, 0x10000); }},
      {"BBT write offset not whole sectors", [](C& c, Buffers& b) { return c.WriteBBT(b.out.data(), 8, 0, 0x21401); }},
      {"BBT write offset 0x10000 sectors", [](C& c, Buffers& b) { return c.WriteBBT(b.out.data(), 8, 0, 0x2000000); }},
      {"binfile block 256", [](C& c, Buffers& b) { return c.Vender_Send_Binfile(b.out.data(), 128, 256, true); }},
      {"verify block 256", [](C& c, Buffers& b) { return c.ISPVerifyFlash(b.in.data(), 128, 256, 1); }},
      {"PRAM count 256", [](C& c, Buffers& b) { return c.ISPProgramPRAM(b.out.data(), 256, true); }},
      {"info page 256", [](C& c, Buffers& b) { return c.DirectWriteInfoBlock(b.out.data(), 256); }},
      {"erase type 256", [](C& c, Buffers&) { return c.EraseAllBlock(0x100, false); }},
      {"pad selector 256", [](C& c, Buffers& b) { return c.Vender_InitialPadAndDrive(b.out.data(), 256); }},
      {"layout A 256 sectors", [](C& c, Buffers& b) { return c.WriteDataUDMA48(b.out.data(), 256 * 512, 0); }},
      {"layout A partial sector", [](C& c, Buffers& b) { return c.ReadDataPIO48(b.in.data(), 1000, 0); }},
      {"layout A zero length", [](C& c, Buffers& b) { return c.ReadDataUDMA48(b.in.data(), 0, 0); }},
      {"layout A LBA 2^48", [](C& c, Buffers& b) { return c.ReadDataUDMA48(b.in.data(), 512, 1ULL << 48); }},
      {"layout B 65536 sectors", [](C& c, Buffers& b) { return c.ReadDataUDMA48Usb3(b.in.data(), 0x10000, 0); }},
      {"layout B zero sectors", [](C& c, Buffers& b) { return c.WriteDataUDMA48Usb3(b.out.data(), 0, 0); }},
      {"layout B LBA 2^48", [](C& c, Buffers& b) { return c.ReadDataPIO48Usb3(b.in.data(), 1, 1ULL << 48); }},
      {"28-bit 257 sectors", [](C& c, Buffers& b) { return c.WriteDataPIO(b.out.data(), 257 * 512, 0); }},
      {"28-bit zero length", [](C& c, Buffers& b) { return c.ReadDataUDMA(b.in.data(), 0, 0); }},
      {"28-bit partial sector", [](C& c, Buffers& b) { return c.WriteDataUDMA(b.out.data(), 4097, 0); }},
      {"28-bit LBA 2^28", [](C& c, Buffers& b) { return c.ReadDataPIO(b.in.data(), 512, 1u << 28); }},
      {"DRAM 257 sectors", [](C& c, Buffers& b) { return c.DMA_Read_DDR(b.in.data(), 257, 0); }},
      {"DRAM zero sectors", [](C& c, Buffers& b) { return c.DMA_Write_DDR(b.out.data(), 0, 0); }},
      {"DRAM sector 2^28", [](C& c, Buffers& b) { return c.DMA_Write_DDR(b.out.data(), 1, 0x10000000); }},
      {"microcode 0x10000 blocks", [](C& c, Buffers& b) { return c.DownLoadMicroCode(b.out.data(), 0x10000, 0); }},
      {"microcode offset 0x10000", [](C& c, Buffers& b) { return c.DownLoadMicroCode(b.out.data(), 1, 0x10000); }},
      {"max address 2^28", [](C& c, Buffers&) { return c.SetMaxAddress(0x10000000, false); }},
      {"card power delay 256", [](C& c, Buffers&) { return c.SetCardPower(1, 256, 0, 0, false); }},
      {"card reset delay 256", [](C& c, Buffers&) { return c.PowerResetCard(256, 0, 0, false); }},
      {"tester reset 256", [](C& c, Buffers&) { return c.PowerResetTester(256); }},
      {"voltage level 256", [](C& c, Buffers&) { return c.AdjustCardVoltage(256); }},
      {"DEVSLP mode 256", [](C& c, Buffers&) { return c.DisableDEVSLP(256); }},
  };
  Buffers buffers;
  // Both modes must refuse alike. PowerResetCard shows why: in U2A mode a delay of 32 is reported
  // as done without sending, yet 256 still fails, so the range check has to come before the choice
  // of mode.
  for (bool u2a : {false, true}) {
    ScopedMode mode(u2a);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (u2a ? " (U2A)" : " (tester)"));
      // A new object for each case keeps the error 87 of one case from satisfying the next.
      CDriveCommand command(kDrive, mode.Mode());
      EXPECT_FALSE(c.call(command, buffers));
      EXPECT_EQ(command.m_LastError, 87u);
    }
  }
  EXPECT_TRUE(mock_->OpenAttempts().empty());
  // Nor may a refused call pause: builders that sleep around their send must check their arguments
  // first.
  EXPECT_EQ(clock_->SleepCount(), 0u);
}

}  // namespace
