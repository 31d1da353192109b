// The drive command object's send path in tester mode: request block, result
// codes, retries on the injectable clock, open and close around every try.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "platform/Debug.h"
#include "platform/MockTransport.h"
#include "support/ScopedMockTransport.h"
#include "support/ScopedVirtualClock.h"
#include "support/TempDir.h"

namespace {

const std::string kDrive3 = "\\\\.\\PhysicalDrive3";
// Both blocks are written out to 16 bytes because the request header copies a whole block,
// whatever part of it the command uses.
const std::vector<uint8_t> kFlush = plat::HexBytes("08 F2 71 00 E7 00 00 00 00 00 A0 00 00 00 00 00");
const std::vector<uint8_t> kIdentify = plat::HexBytes("08 F2 71 01 EC 00 01 00 00 00 A0 01 00 00 00 00");

// The virtual clock adds up the waits between tries without real delay, and the mock takes the
// place of the drive: it records each open, send and close, and plays back the expected results in
// order.
class DriveCommandTest : public ::testing::Test {
 protected:
  // Sends without data: a null buffer is accepted here because the length is 0. With a length it
  // would be refused with 87.
  int SendFlush(CDriveCommand& command) {
    return command.SendCommand(command.m_DriveIndex, kFlush.data(), false, nullptr, 0, 900);
  }

  testsupport::ScopedVirtualClock clock;
  testsupport::ScopedMockTransport mock;
};

// The object takes the process-wide mode once, when it is made: a later change of
// g_bU2AMode does not move a command object that exists to the other transport.
TEST_F(DriveCommandTest, ModeIsTakenFromTheProcessOnceWhenTheObjectIsMade) {
  const uint8_t saved = g_bU2AMode.load();
  g_bU2AMode = 0;
  CDriveCommand tester(3);
  g_bU2AMode = 1;
  CDriveCommand bridge(3);
  // Changed back after both objects exist. The bridge object still reports U2A, so it holds a
  // value of its own.
  g_bU2AMode = 0;
  EXPECT_EQ(tester.Mode(), TransportMode::Tester);
  EXPECT_TRUE(bridge.IsU2A());
  // Restored before the sends below, which shows that sending goes by the object's mode and not by
  // the global at that moment.
  g_bU2AMode = saved;

  mock->Expect(kFlush);
  EXPECT_EQ(SendFlush(tester), 0);
  EXPECT_EQ(mock->OpenAttempts(), std::vector<std::string>{kDrive3});
  EXPECT_EQ(SendFlush(bridge), -256);  // U2A: no mapping entry 3, nothing opened
  EXPECT_EQ(mock->OpenAttempts().size(), 1u);
}

// The 0xCC fill exposes bytes that BuildPassThrough leaves unset, padding included: each byte not
// named below must come out as 0.
TEST_F(DriveCommandTest, RequestBlockHeaderIsLaidOutByteForByte) {
  PassThroughBlock block;
  std::memset(&block, 0xCC, sizeof block);
  ASSERT_EQ(CDriveCommand::BuildPassThrough(block, 16, kIdentify.data(), kPassThroughDataIn, 512, 900), 0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
  // The first 80 bytes take in the header (28 bytes of fields and 16 of command block make the
  // Length of 44), the gap up to 48 and the 24 sense bytes from there to 71.
  std::vector<uint8_t> expected(80, 0);
  expected[0] = 44;     // Length
  expected[6] = 16;     // CdbLength
  expected[7] = 24;     // SenseInfoLength
  expected[8] = 1;      // DataIn
  // Multi-byte fields are little-endian: 512 is 0x0200, stored as 00 02, and 900 is 0x0384, stored
  // as 84 03.
  expected[12] = 0x00;  // DataTransferLength 512
  expected[13] = 0x02;
  expected[16] = 0x84;  // TimeOutValue 900
  expected[17] = 0x03;
  expected[24] = 48;  // SenseInfoOffset
  std::memcpy(&expected[28], kIdentify.data(), 16);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 80), expected);

  // The same block is built a second time with a shorter command. Cdb[11] held 0x01 from the
  // identify block, so reading 0x00 shows that the old command was replaced.
  ASSERT_EQ(CDriveCommand::BuildPassThrough(block, 12, kFlush.data(), kPassThroughNoData, 0, 6), 0);
  EXPECT_EQ(block.header.CdbLength, 12);
  EXPECT_EQ(block.header.DataIn, 2);
  EXPECT_EQ(block.header.TimeOutValue, 6u);
  EXPECT_EQ(block.header.Cdb[11], 0x00);
  EXPECT_EQ(block.header.Cdb[12], 0x00);
}

// The header has room for 16 command bytes. The length is checked before anything is written, so a
// caller that gets -1 still has its block exactly as it was.
TEST_F(DriveCommandTest, BlockLongerThan16IsRefusedAndTheHeaderLeftUntouched) {
  PassThroughBlock block;
  std::memset(&block, 0xCC, sizeof block);
  uint8_t cdb[17] = {};
  EXPECT_EQ(CDriveCommand::BuildPassThrough(block, 17, cdb, kPassThroughDataIn, 512, 900), -1);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
  for (size_t i = 0; i < sizeof block; ++i) ASSERT_EQ(bytes[i], 0xCC) << "byte " << i;
}

// The result is chosen in a fixed order: an OS error first, then the SCSI status, then 1 for a
// failure that left neither. m_LastError holds the OS error alone, so a CHECK CONDITION returns 2
// and records 0.
TEST_F(DriveCommandTest, ResultCodesFollowTheOutcomeOfTheFirstTry) {
  struct Case {
    const char* what;
    uint32_t osError;
    uint8_t status;
    bool failWithoutError;
    int result;
  };
  const Case cases[] = {
      {"done", 0, 0, false, 0},
      {"CHECK CONDITION", 0, 2, false, 2},
      {"device not ready, no retry", 21, 0, false, 21},
      {"time-out, no retry", 121, 0, false, 121},
      {"OS error wins over a status", 1167, 2, false, 1167},
      {"failed although the OS names no error", 0, 0, true, 1},
  };
  for (const Case& c : cases) {
    CDriveCommand command(3, TransportMode::Tester);
    auto& expectation = mock->Expect(kFlush).OsError(c.osError).Status(c.status);
    if (c.failWithoutError) expectation.FailWithoutError();
    EXPECT_EQ(SendFlush(command), c.result) << c.what;
    EXPECT_EQ(command.m_LastError, c.osError) << c.what;
  }
  // One send per case and no time slept: none of these outcomes leads to a second try.
  EXPECT_EQ(mock->Sent().size(), std::size(cases));
  EXPECT_EQ(clock->TotalSleptMs(), 0u);
}

// Started() marks the request as having reached the device. It is what separates this error 31
// from the one in the retry test below, which is sent ten times; repeating a command that may have
// run could carry it out twice.
TEST_F(DriveCommandTest, AFailureAfterWhichTheCommandMayHaveRunIsNeverSentAgain) {
  // An abort, a reset, a transport error, EIO: error 31 without the proof that the
  // request never started, then a time-out and a lost device.
  const uint32_t errors[] = {31, 121, 1167, 1117};
  for (uint32_t error : errors) {
    CDriveCommand command(3, TransportMode::Tester);
    mock->Expect(kFlush).OsError(error).Started();
    EXPECT_EQ(SendFlush(command), static_cast<int>(error));
    EXPECT_EQ(command.m_LastError, error);
  }
  EXPECT_EQ(mock->Sent().size(), std::size(errors));
  EXPECT_EQ(clock->TotalSleptMs(), 0u);
}

// A residual of 12 on 512 bytes means that 500 arrived. The mock reports neither an OS error nor a
// status here, so 1117 is set by the send path itself, and the residual stays readable for the
// caller.
TEST_F(DriveCommandTest, AShortTransferFailsAndAReadsTailIsNotTakenForData) {
  CDriveCommand command(3, TransportMode::Tester);
  std::vector<uint8_t> in(512, 0xEE);
  mock->Expect(kIdentify).In(512).Reply(std::vector<uint8_t>(512, 0x40)).Residual(12);
  EXPECT_EQ(command.SendCommand(3, kIdentify.data(), true, in.data(), 512, 900), 1117);
  EXPECT_EQ(command.m_LastError, 1117u);
  EXPECT_EQ(command.LastResidual(), 12u);
  EXPECT_EQ(mock->Sent().size(), 1u) << "a command that ran is not sent again";

  // The same residual on a CHECK CONDITION that only reports the registers: that
  // command completed without a data phase of its own.
  AtaRegisterReply registers{};
  // The first two bytes are the descriptor's type 09 and its remaining length 0C (12), 14 bytes in
  // all; the last byte is the ATA status.
  registers[0] = 0x09;
  registers[1] = 0x0C;
  registers[13] = 0x50;
  const std::vector<uint8_t> registersOnly =
      DescriptorSenseWithRegisters(scsisense::kRecoveredError, 0x00, 0x1D, registers);
  // The whole length is missing, yet the result is 0: the check for a short transfer must leave
  // out a command that came back just to report its registers.
  mock->Expect(kIdentify).In(512).Status(2).Sense(registersOnly).Residual(512);
  EXPECT_EQ(command.SendCommand(3, kIdentify.data(), true, in.data(), 512, 900), 0);
  // A command without data has nothing to fall short of.
  mock->Expect(kFlush).Residual(0);
  EXPECT_EQ(SendFlush(command), 0);
}

// Each try has its own open, send and close, and a wait follows the last try too: 10 times 50 ms
// is 500. The result is 1 once the tries are used up, while m_LastError keeps the 31 behind it.
TEST_F(DriveCommandTest, GeneralFailureIsRetriedTenTimes50MsApartThenGivesOne) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->Expect(kFlush).Times(10).OsError(31);
  EXPECT_EQ(SendFlush(command), 1);
  EXPECT_EQ(mock->Sent().size(), 10u);
  EXPECT_EQ(mock->OpenAttempts().size(), 10u);
  EXPECT_EQ(mock->DismountCount(), 10);
  EXPECT_EQ(clock->SleepCount(), 10u);
  EXPECT_EQ(clock->TotalSleptMs(), 500u);
  EXPECT_EQ(command.m_LastError, 31u);
}

// Three failures cost 3 times 50 ms. The successful fourth try also resets m_LastError, so the 31
// of the earlier tries does not outlive the command.
TEST_F(DriveCommandTest, GeneralFailureThreeTimesThenSuccessGivesZero) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->Expect(kFlush).Times(3).OsError(31);
  mock->Expect(kFlush);
  EXPECT_EQ(SendFlush(command), 0);
  EXPECT_EQ(clock->TotalSleptMs(), 150u);
  EXPECT_EQ(command.m_LastError, 0u);
}

// Failed opens have a shorter wait than failed sends: 10 times 5 ms is 50. The result -256 sets
// "could not be opened" apart from the results of a command that was sent.
TEST_F(DriveCommandTest, DeviceThatNeverOpensCostsTenTries5MsApartAndNothingIsSent) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->ExpectOpenFailures(10, 2);
  EXPECT_EQ(SendFlush(command), -256);
  EXPECT_EQ(mock->OpenAttempts(), std::vector<std::string>(10, kDrive3));
  EXPECT_TRUE(mock->Sent().empty());
  EXPECT_EQ(clock->SleepCount(), 10u);
  EXPECT_EQ(clock->TotalSleptMs(), 50u);
  EXPECT_EQ(command.m_LastError, 2u);  // the open's error, not a stale one
}

// Nine failures cost 45 ms and the tenth open succeeds, so the limit counts tries and the last one
// is used in full.
TEST_F(DriveCommandTest, OpenThatSucceedsOnTheLastTryStillSends) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->ExpectOpenFailures(9, 5);
  mock->Expect(kFlush);
  EXPECT_EQ(SendFlush(command), 0);
  EXPECT_EQ(clock->TotalSleptMs(), 45u);
}

// The first try opens and fails with 31, and the next open fails. The result is then -256 and not
// the 1 of exhausted sends, although one command did reach the drive.
TEST_F(DriveCommandTest, OpenFailingAfterAGeneralFailureEndsAtOnceWithMinus256) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->Expect(kFlush).OsError(31);
  mock->ExpectOpenFailures(10, 1167);
  EXPECT_EQ(SendFlush(command), -256);
  EXPECT_EQ(mock->Sent().size(), 1u);
}

// The read buffer starts as 0xEE and the reply has marks in its first and last byte, so a copy
// that is shifted or cut short shows up. The write goes the other way, and the mock compares all
// 1024 bytes.
TEST_F(DriveCommandTest, DataDirectionLengthAndBufferReachTheDevice) {
  CDriveCommand command(3, TransportMode::Tester);
  std::vector<uint8_t> in(512, 0xEE);
  std::vector<uint8_t> identify(512);
  identify[0] = 0x40;
  identify[511] = 0xA5;
  mock->Expect(kIdentify).In(512).Reply(identify);
  EXPECT_EQ(command.SendCommand(3, kIdentify.data(), true, in.data(), 512, 900), 0);
  EXPECT_EQ(in, identify);

  std::vector<uint8_t> out(1024, 0x5A);
  const auto write = plat::HexBytes("08 F2 71 03 31 21 02 00 00 00 A0 02 00 00 00 00");
  mock->Expect(write).Out(out);
  EXPECT_EQ(command.SendCommand(3, write.data(), false, out.data(), 1024, 900), 0);
  EXPECT_FALSE(mock->Sent().back().bufferNull);
}

// The length decides the direction, not the dataIn flag: with 0 bytes the request says "no data"
// (DataIn 2) and the buffer that was passed is withheld from the device.
TEST_F(DriveCommandTest, LengthZeroSendsNoDataAndNoBufferWhateverDataInSays) {
  CDriveCommand command(3, TransportMode::Tester);
  uint8_t buffer[16] = {};
  mock->Expect(kFlush).NoData().Timeout(6);
  EXPECT_EQ(command.SendCommand(3, kFlush.data(), true, buffer, 0, 6), 0);
  ASSERT_EQ(mock->Sent().size(), 1u);
  EXPECT_EQ(mock->Sent()[0].direction, plat::DataDirection::None);
  EXPECT_TRUE(mock->Sent()[0].bufferNull);
  EXPECT_EQ(command.LastRequestBlock().header.DataIn, 2);
}

// The arguments are checked before the first open, so a bad call costs neither tries nor waits.
TEST_F(DriveCommandTest, MissingBufferWithALengthIsRefusedWithoutSending) {
  CDriveCommand command(3, TransportMode::Tester);
  EXPECT_EQ(command.SendCommand(3, kIdentify.data(), true, nullptr, 512, 900), 87);
  EXPECT_EQ(command.m_LastError, 87u);
  EXPECT_TRUE(mock->OpenAttempts().empty());
}

// The exception must not leave SendCommand, nor leave the handle open: it becomes result 1, and
// the one open is matched by one close. It is not retried either, as the mock expects a single
// send.
TEST_F(DriveCommandTest, ExceptionDuringTheSendClosesTheDeviceAndGivesOne) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->Expect(kFlush).Throw();
  EXPECT_EQ(SendFlush(command), 1);
  EXPECT_EQ(mock->OpenHandleCount(), 0);
  EXPECT_EQ(mock->DismountCount(), 1);
}

// The index passed to SendCommand picks the drive: an object made for 3 opens drive 7 when told
// to. No handle is kept between commands.
TEST_F(DriveCommandTest, EveryTryOpensTheDriveOfTheGivenIndexAndClosesIt) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->Expect(kFlush);
  mock->Expect(kFlush);
  EXPECT_EQ(SendFlush(command), 0);
  EXPECT_EQ(command.SendCommand(7, kFlush.data(), false, nullptr, 0, 900), 0);
  EXPECT_EQ(mock->OpenAttempts(), (std::vector<std::string>{kDrive3, "\\\\.\\PhysicalDrive7"}));
  EXPECT_EQ(mock->DismountCount(), 2);
  EXPECT_EQ(mock->OpenHandleCount(), 0);
}

// The result carries the status alone; a caller that needs the reason reads the sense bytes from
// the request block after the call.
TEST_F(DriveCommandTest, StatusAndSenseOfTheLastTryAreKeptInTheRequestBlock) {
  CDriveCommand command(3, TransportMode::Tester);
  mock->Expect(kFlush).Status(2).Sense(plat::HexBytes("70 00 05 00 00 00 00 0A"));
  EXPECT_EQ(SendFlush(command), 2);
  const PassThroughBlock& block = command.LastRequestBlock();
  EXPECT_EQ(block.header.ScsiStatus, 2);
  EXPECT_EQ(block.sense[0], 0x70);
  EXPECT_EQ(block.sense[2], 0x05);
  EXPECT_EQ(std::memcmp(block.header.Cdb, kFlush.data(), 16), 0);
}

// GetLastCommand takes the block from the last send and pairs it with the OS error, so a caller
// can report both after a failure. The 0xCC fill shows that all 16 bytes are written.
TEST_F(DriveCommandTest, SendLeavesTheBlockAloneAndLastCommandReturnsItWithTheError) {
  CDriveCommand command(3, TransportMode::Tester);
  std::memcpy(command.m_Cdb, kFlush.data(), 16);
  mock->Expect(kFlush).OsError(21);
  EXPECT_EQ(command.SendCommand(command.m_DriveIndex, command.m_Cdb, false, nullptr, 0, 900), 21);
  uint8_t last[16];
  std::memset(last, 0xCC, sizeof last);
  uint32_t error = 0;
  command.GetLastCommand(last, error);
  EXPECT_EQ(std::vector<uint8_t>(last, last + 16), kFlush);
  EXPECT_EQ(error, 21u);
}

// A translation layer that follows the standard answers a pass-through command
// that asked for its registers (CK_COND, protocol 15) with CHECK CONDITION and the
// registers in the sense data: that command completed. Any other CHECK CONDITION
// stays a failure; registers in its sense are kept all the same.
TEST_F(DriveCommandTest, CheckConditionThatOnlyReportsTheRegistersIsACompletedCommand) {
  const char* registers = "09 0C 00 00 00 00 00 00 00 F4 00 2C A0 50";
  // This prefix completes the descriptor sense header: three zero bytes, then 0E, the additional
  // length, which is the 14 register bytes that follow.
  const std::string descriptor = std::string(" 00 00 00 0E ") + registers;
  struct Case {
    const char* what;
    uint8_t status;
    std::string sense;
    int result;
    const char* returned;  // nullptr: no registers
  } cases[] = {
      {"recovered error, descriptor format", 2, "72 01 00 1D" + descriptor, 0, registers},
      {"no sense, descriptor format", 2, "72 00 00 1D" + descriptor, 0, registers},
      {"recovered error, fixed format", 2, "70 00 01 00 50 A0 00 0A 00 00 F4 2C 00 1D", 0, registers},
      {"aborted command with registers", 2, "72 0B 00 1D 00 00 00 0E 09 0C 00 04 00 00 00 00 00 00 00 00 A0 51", 2,
       "09 0C 00 04 00 00 00 00 00 00 00 00 A0 51"},
      {"recovered error of another kind", 2, "70 00 01 00 00 00 00 0A 00 00 00 00 17 00", 2, nullptr},
      {"CHECK CONDITION without sense", 2, "", 2, nullptr},
      {"BUSY with the same sense", 8, "72 01 00 1D" + descriptor, 8, registers},
      {"GOOD", 0, "", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveCommand command(3, TransportMode::Tester);  // the rule is the same in both modes
    mock->Expect(kFlush).Status(c.status).Sense(plat::HexBytes(c.sense));
    EXPECT_EQ(SendFlush(command), c.result);
    // ASSERT, because the next line dereferences the registers.
    ASSERT_EQ(command.ReturnedRegisters().has_value(), c.returned != nullptr);
    // Both sense formats must give the same 14 bytes. The fixed row has status 50 at byte 4,
    // device A0 at byte 5, and F4 and 2C at bytes 10 and 11; in the result they stand at 13, 12, 9
    // and 11.
    if (c.returned) { EXPECT_EQ(plat::HexText(command.ReturnedRegisters()->data(), 14), c.returned); }

    // The next command starts without them.
    mock->Expect(kFlush);
    // Registers left over from an earlier command would be taken for the answer to this one, so
    // each send starts by dropping them.
    EXPECT_EQ(SendFlush(command), 0);
    EXPECT_FALSE(command.ReturnedRegisters().has_value());
  }
}

// For callers that reject an argument before any send: the failure is recorded like one from
// SendCommand, so the usual reading of m_LastError works.
TEST_F(DriveCommandTest, RefusedArgumentRecordsError87AndSendsNothing) {
  CDriveCommand command(3, TransportMode::Tester);
  EXPECT_NE(command.RefuseBadArgument(), 0);
  EXPECT_EQ(command.m_LastError, 87u);
  EXPECT_TRUE(mock->OpenAttempts().empty());
}

}  // namespace

// A device without SCSI/ATA translation answers ATA PASS-THROUGH as an unknown
// command: the command fails with its status and the debug output says the
// bridge does not pass ATA commands. Other refusals, and the same sense for any
// other block, say nothing of the kind.
TEST_F(DriveCommandTest, AnAtaPassThroughAnsweredAsAnUnknownCommandSaysTheBridgeDoesNotPassIt) {
  testsupport::TempDir dir;
  const std::string trace = dir.file("debug.log");
  const std::vector<uint8_t> identify16 = plat::HexBytes("85 08 0E 00 00 00 01 00 00 00 00 00 00 40 EC 00");
  struct Case {
    const char* name;
    std::vector<uint8_t> cdb;
    const char* sense;
    bool says;
  };
  // The rows differ in one respect at a time: the sense format (still reported), the additional
  // sense code, the sense key, and the command block. The last row has the sense of the first, so
  // the message depends on the block as well.
  const Case cases[] = {
      {"pass-through, 20/00", identify16, "70 00 05 00 00 00 00 0A 00 00 00 00 20 00", true},
      {"pass-through, descriptor 20/00", identify16, "72 05 20 00 00 00 00 00", true},
      {"pass-through, 24/00", identify16, "70 00 05 00 00 00 00 0A 00 00 00 00 24 00", false},
      {"pass-through, aborted", identify16, "70 00 0B 00 00 00 00 0A 00 00 00 00 00 00", false},
      {"tester block, 20/00", kIdentify, "70 00 05 00 00 00 00 0A 00 00 00 00 20 00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file; otherwise the message of an earlier case would still be
    // found in a case that must not write it.
    std::remove(trace.c_str());
    plat::SetDebugTarget(plat::DebugTarget::File, trace);
    CDriveCommand command(3, TransportMode::Tester);
    mock->Expect(c.cdb).In(512).Status(2).Sense(plat::HexBytes(c.sense));
    uint8_t buffer[512];
    // The result is 2 in all rows: the message is extra information and does not change how the
    // failure is reported.
    EXPECT_EQ(command.SendCommand(3, c.cdb.data(), true, buffer, sizeof buffer, 900), 2);
    // Tracing is switched off before the file is read and before the temporary directory goes
    // away. If nothing was traced, the stream yields no text and the search finds nothing, as the
    // negative rows expect.
    plat::SetDebugTarget(plat::DebugTarget::Off);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("the bridge does not pass ATA commands") != std::string::npos, c.says) << text.str();
  }
}
