// eFuse and IC version on simulated drives: the drive's fuse gate and its fuses
// that a register write cannot change; the die identity decode (lot ID 2 across
// two registers); the full, quiet and UART/JTAG checks with their failures; the
// fuse cut with its shared retry budget and no second cut of a blown fuse; the IC
// version table. Every step leaves the eFuse access closed, on success and failure.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "device/ByteOrder.h"
#include "device/layouts/EFuseLayout.h"
#include "engine/SimStepFixture.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SimLineText;

// Runs the engine's eFuse and IC version steps against a simulated line built from scenario text.
// The outcome is read from the engine's return value and Result(), from the report of slot 1, and
// from the simulated drive itself. ReadValue goes through the engine's register command and sees
// only what the drive lets out, while AccessRegister and Fuses look past the engine into the
// drive's state. The table tests build a new line and engine for each row, so a fuse blown in one
// row cannot affect the next. The layout test needs no drive and checks the bit packing alone.
class EFuseTest : public enginetest::SimStepFixture {
 protected:
  // Takes the slot's mutex because the drive state is shared with the simulation, and reads the
  // register without any command. It therefore still works where a scenario makes register reads
  // fail.
  static uint32_t AccessRegister(simtest::SimTestLine& line) {
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    return Drive(line, 1).registers[efuse::kRegAccess];
  }
  // Returns a copy of the fuse bank, so the caller can look at it after the lock is gone. Two
  // calls are two separate snapshots.
  static sim::EFuseBank Fuses(simtest::SimTestLine& line) {
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    return Drive(line, 1).efuse;
  }
  // The value lies at byte 4 of the command buffer, low byte first. A failed read is recorded but
  // does not stop the test, so the number returned then means nothing.
  static uint32_t ReadValue(CMPEngine& e, uint32_t address) {
    EXPECT_TRUE(e.Read4ByteReg(address, efuse::kFuseSelector));
    return byteorder::GetLe32(e.m_CmdBuffer.data() + 4);
  }
  // Counts in the report of slot 1 as it stands at the call. The search moves on by one character
  // after each hit, so overlapping matches would count too.
  int Count(const std::string& text) const {
    const std::string report = Report(1);
    int n = 0;
    for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++n;
    return n;
  }
};

TEST(EFuseLayoutTest, DieIdentityDecodeAndEncode) {
  // Lot ID 2: bits 30-31 of the die ID register are its bits 0-1, bits 0-3 of the
  // lot register its bits 2-5.
  const efuse::DieIdentity d = efuse::DecodeDieIdentity(0xC0000000u | (0x2Au << 18) | 0x3Fu, 0x00000000u);
  // With the lot register 0, only the top two bits of the die ID register feed lot ID 2: binary 11
  // gives 3.
  EXPECT_EQ(d.lotId2, 3u);
  EXPECT_EQ(d.lotId4, 0x2Au);
  EXPECT_EQ(d.y, 0x3Fu);
  EXPECT_EQ(d.x, 0u);
  // The other half alone: 0x0F from the lot register moves up two places and gives 0x3C.
  EXPECT_EQ(efuse::DecodeDieIdentity(0, 0x0000000Fu).lotId2, 0x3Cu);
  // Every field holds its largest value, so a field packed too narrow or over its neighbour would
  // not come back whole.
  const efuse::DieIdentity full{0x3F, 0x7F, 0x1F, 0x3F, 0x3F, 0x3F, 0x3F};
  const efuse::DieIdentity back =
      efuse::DecodeDieIdentity(efuse::EncodeDieIdRegister(full), efuse::EncodeLotIcRegister(full));
  EXPECT_EQ(back.x, 0x7Fu);
  EXPECT_EQ(back.waferId, 0x1Fu);
  EXPECT_EQ(back.lotId2, 0x3Fu);
  EXPECT_EQ(back.lotId1, 0x3Fu);
  // The widths add up to a full register: 6 + 7 + 5 + 6 + 6 bits and the low two of lot ID 2 make
  // 32. The remaining four and the six of lot ID 1 make the ten bits of 0x3FF.
  EXPECT_EQ(efuse::EncodeDieIdRegister(full), 0xFFFFFFFFu);
  EXPECT_EQ(efuse::EncodeLotIcRegister(full), 0x3FFu);
}

// The drive reads its fuses only through the open gate, and a plain register write
// changes no fuse, gate open or not.
TEST_F(EFuseTest, DriveGateAndFusesThatARegisterWriteCannotChange) {
  simtest::SimTestLine line(SimLineText(1, "tester"));
  auto e = SlotEngine(line, 1);
  // With the gate closed the read command itself succeeds and the value is 0, so a caller cannot
  // tell a closed gate from an empty register by the command's result.
  EXPECT_EQ(ReadValue(*e, efuse::kRegFuseBits), 0u);
  EXPECT_EQ(ReadValue(*e, efuse::kRegDieId), 0u);
  EXPECT_EQ(ReadValue(*e, efuse::kRegLotIc), 0u);
  ASSERT_TRUE(e->Write4ByteReg(efuse::kRegAccess, efuse::kAccessOpen, 4));
  EXPECT_EQ(ReadValue(*e, efuse::kRegFuseBits), efuse::kTrimGoodDie);
  const uint32_t dieId = ReadValue(*e, efuse::kRegDieId);
  // The write below sends 0 to this register; the later comparison proves something only if the
  // die ID was not 0 to begin with.
  EXPECT_NE(dieId, 0u);
  // The drive accepts the command and ignores the data, so a successful write is no sign that a
  // fuse changed.
  ASSERT_TRUE(e->Write4ByteReg(efuse::kRegFuseBits, efuse::kUartDisabled | efuse::kJtagDisabled, 4));
  ASSERT_TRUE(e->Write4ByteReg(efuse::kRegDieId, 0, 4));
  EXPECT_EQ(ReadValue(*e, efuse::kRegFuseBits), efuse::kTrimGoodDie);
  EXPECT_EQ(ReadValue(*e, efuse::kRegDieId), dieId);
  EXPECT_FALSE(Fuses(line).uartDisabled);
  ASSERT_TRUE(e->Write4ByteReg(efuse::kRegAccess, 0, 4));
  EXPECT_EQ(ReadValue(*e, efuse::kRegFuseBits), 0u);
}

TEST_F(EFuseTest, FullCheckReportsTheDieAndClosesTheAccess) {
  simtest::SimTestLine line(SimLineText(1, "tester", "die_id = 05 09 03 07 0B 03 11\nctl_version = 02\n"));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->CheckEFuseInfo(0, false, false, false)) << e->Result().code << " " << e->Result().message;
  // Entry 0 is the trim good die flag; the seven bytes of die_id follow in the scenario's order, Y
  // first and lot ID 1 last.
  const int32_t expected[8] = {1, 5, 9, 3, 7, 0x0B, 3, 0x11};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e->m_DieIdentity[i], expected[i]) << i;
  const std::string report = Report(1);
  // Searched as one piece, so the order of the lines counts and nothing may stand between them. It
  // stops before the elapsed time, which is not fixed here.
  const std::string lines =
      "   eFuse Info \r\n"
      "       UART : Enable \r\n"
      "       JTAG : Enable \r\n"
      "       Trim good die : 01 \r\n"
      "   Get Controller ID : 05_09_03_07_0B_03_11 \r\n"
      "       Trim good die : 01 \r\n"
      "       Y Coordination : 05 \r\n"
      "       X Coordination : 09 \r\n"
      "       Wafer ID : 03 \r\n"
      "       Lot ID 4 : 07 \r\n"
      "       Lot ID 3 : 0b \r\n"
      "       Lot ID 2 : 03 \r\n"
      "       Lot ID 1 : 11 \r\n"
      "       CTL Version : 02 \r\n"
      "[ Success ] Check eFuse OK, Total take ";
  EXPECT_NE(report.find(lines), std::string::npos) << report;
  EXPECT_EQ(AccessRegister(line), 0u);
}

TEST_F(EFuseTest, DieIdentityChecksInOrder) {
  // The trim check depends on the controller version: a die not marked good fails at version 02
  // and passes at 01. Two rows break several rules at once to pin the order: trim comes before the
  // zero checks, and X before the wafer ID.
  struct Case {
    const char* keys;
    const char* message;  // nullptr: passes
  } cases[] = {
      {"trim_good_die = no\nctl_version = 02\n", "Trim good die Must be one 00"},
      {"trim_good_die = no\nctl_version = 01\n", nullptr},
      {"trim_good_die = no\ndie_id = 00 00 00 00 00 00 00\nctl_version = 02\n", "Trim good die Must be one 00"},
      {"die_id = 00 09 03 07 0B 03 11\n", "Y Coordination Must not be zero 00"},
      {"die_id = 05 00 00 07 0B 03 11\n", "X Coordination Must not be zero 00"},
      {"die_id = 05 09 00 07 0B 03 11\n", "Wafer ID Must not be zero 00"},
      {"die_id = 05 09 03 00 0B 03 11\n", "Lot ID 4 Must not be zero 00"},
      {"die_id = 05 09 03 07 00 03 11\n", "Lot ID 3 Must not be zero 00"},
      {"die_id = 05 09 03 07 0B 00 11\n", "Lot ID 2 Must not be zero 00"},
      {"die_id = 05 09 03 07 0B 03 00\n", "Lot ID 1 Must not be zero 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    simtest::SimTestLine line(SimLineText(1, "tester", c.keys));
    auto e = SlotEngine(line, 1);
    EXPECT_EQ(e->CheckEFuseInfo(0, false, false, false), c.message == nullptr);
    if (c.message != nullptr) {
      // All these failures share one code, so only the message tells which check stopped the step.
      EXPECT_EQ(e->Result().code, "M_D52");
      EXPECT_EQ(e->Result().message, c.message);
      EXPECT_NE(Report(1).find("[ Fail ]"), std::string::npos);
    }
    EXPECT_EQ(AccessRegister(line), 0u);
  }
}

TEST_F(EFuseTest, QuietModeReportsOnlyTheControllerIdAndChecksNothing) {
  // Y is 0 here, which fails the full check; quiet mode must still pass and print it.
  simtest::SimTestLine line(SimLineText(1, "tester", "die_id = 00 09 03 07 0B 03 11\n"));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->CheckEFuseInfo(0, true, false, false));
  const std::string report = Report(1);
  EXPECT_TRUE(ReportHas("Get Controller ID : 00_09_03_07_0B_03_11", 1));
  EXPECT_EQ(report.find("UART :"), std::string::npos);
  EXPECT_EQ(report.find("Y Coordination"), std::string::npos);
  EXPECT_EQ(report.find("CTL Version"), std::string::npos);
  // The full check prints this line twice, under eFuse Info and under the controller ID; quiet
  // mode keeps one.
  EXPECT_EQ(Count("Trim good die : 01"), 1);
  EXPECT_EQ(AccessRegister(line), 0u);
}

TEST_F(EFuseTest, UartAndJtagStateCheck) {
  // A true flag demands a blown fuse, a false one an intact fuse. Each failing row breaks just one
  // of the two demands, so the message is unambiguous.
  struct Case {
    const char* fuses;
    bool uartMust;
    bool jtagMust;
    const char* message;  // nullptr: passes
  } cases[] = {
      {"none", false, false, nullptr},
      {"uart, jtag", true, true, nullptr},
      {"none", true, false, "UART Must be Disable"},
      {"uart", false, false, "UART Must be Enable"},
      {"uart", true, true, "JTAG Must be Disable"},
      {"uart, jtag", true, false, "JTAG Must be Enable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fuses) + " " + std::to_string(c.uartMust) + std::to_string(c.jtagMust));
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("fuses_cut = ") + c.fuses + "\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_EQ(e->CheckEFuseInfo(1, false, c.uartMust, c.jtagMust), c.message == nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(e->Result().code, "M_D53");
      EXPECT_EQ(e->Result().message, c.message);
    } else {
      EXPECT_TRUE(ReportHas("     Check JTAG information Pass.", 1));
    }
    EXPECT_EQ(Report(1).find("Get Controller ID"), std::string::npos);
    EXPECT_EQ(AccessRegister(line), 0u);  // closed, though the check alone would leave it open
  }
}

// A register that cannot be read fails with the register step's code and the
// letter S; the access opened before is closed again and the code stays.
TEST_F(EFuseTest, RegisterFailureTakesTheLetterAndStillClosesTheAccess) {
  simtest::SimTestLine line(SimLineText(1, "tester", "fault = vendor=0x61 times=always -> status=2\n"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->CheckEFuseInfo(0, false, false, false));
  EXPECT_EQ(e->Result().code, "I_S34");
  EXPECT_EQ(e->Result().message, "Read4ByteReg command Failed !!");
  EXPECT_NE(Report(1).find("[ Fail ]"), std::string::npos);
  // The fault stops reads only: the write that closes the gate still goes through.
  EXPECT_EQ(AccessRegister(line), 0u);
  EXPECT_FALSE(e->CheckICVer());
  EXPECT_EQ(e->Result().code, "I_S34");
  EXPECT_EQ(AccessRegister(line), 0u);
}

TEST_F(EFuseTest, CutBlowsOnlyEnabledFusesWithASharedRetryBudget) {
  // Three retries allow four attempts. With three failures the fourth attempt blows UART and JTAG
  // follows, giving two cuts; with four the budget ends on UART and JTAG is never blown.
  struct Case {
    const char* keys;
    bool passes;
    int retries;
    int cuts;  // fuses blown in the call
    const char* message;
  } cases[] = {
      {"", true, 0, 2, nullptr},
      {"fuses_cut = uart, jtag\n", true, 0, 0, nullptr},
      {"fuses_cut = uart\n", true, 0, 1, nullptr},
      {"efuse_cut_fails = 1\n", true, 1, 2, nullptr},
      {"efuse_cut_fails = 3\n", true, 3, 2, nullptr},
      {"efuse_cut_fails = 4\n", false, 3, 0, "issue DoCut_EFuse command failed_UART DISABLE !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    simtest::SimTestLine line(SimLineText(1, "tester", c.keys));
    auto e = SlotEngine(line, 1);
    EXPECT_EQ(e->CutEFuse(true, true, true), c.passes);
    EXPECT_EQ(Count("Fail -> Rerty"), c.retries);
    // Counts cuts the drive took during the call; fuses the scenario starts with as cut are not
    // included, hence 0 when both were blown before.
    EXPECT_EQ(Fuses(line).cutsAccepted, c.cuts);
    // All three arguments are true in this call, and the AES fuse still has to stay intact.
    EXPECT_FALSE(Fuses(line).aesDisabled);
    if (c.passes) {
      EXPECT_TRUE(ReportHas("Do Cut_EFuse Pass.", 1));
      EXPECT_TRUE(Fuses(line).uartDisabled);
      EXPECT_TRUE(Fuses(line).jtagDisabled);
    } else {
      EXPECT_EQ(e->Result().code, "T_x18");
      EXPECT_EQ(e->Result().message, c.message);
    }
    EXPECT_EQ(AccessRegister(line), 0u);
  }
}

TEST_F(EFuseTest, ARetryNeverCutsABlownFuseAgain) {
  // UART is blown, then the JTAG cut fails: the pass that starts over reads UART
  // disabled and cuts JTAG only.
  simtest::SimTestLine line(SimLineText(1, "tester", "fault = vendor=0x27 at=2 -> status=2\n"));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->CutEFuse(true, true, false)) << e->Result().message;
  // Three cut commands are sent: UART accepted, JTAG refused, JTAG accepted. That makes two
  // accepted cuts.
  EXPECT_EQ(Fuses(line).cutsAccepted, 2);
  EXPECT_EQ(Count("Do Cut UART"), 1);
  EXPECT_EQ(Count("Do Cut JTAG"), 2);
  EXPECT_EQ(Count("     DoCut_EFuse JTAG DISABLE Fail -> Rerty"), 1);
}

TEST_F(EFuseTest, CutCannotPassThroughABridge) {
  simtest::SimTestLine line(SimLineText(1, "u2a"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->CutEFuse(true, false, false));
  // The same code as a cut that ran out of retries, so the code alone does not tell the two apart.
  EXPECT_EQ(e->Result().code, "T_x18");
  EXPECT_FALSE(Fuses(line).uartDisabled);
}

TEST_F(EFuseTest, IcVersionAcceptsOnlyTheQX7310) {
  // Version 2 sets both flags and still fails, so the QX7310 flag alone does not mean the check
  // passed. An unknown version leaves both at 0.
  struct Case {
    int version;
    bool passes;
    uint8_t qx7310;
    uint8_t rm5170;
    const char* line;
  } cases[] = {
      {0, true, 1, 0, "   IC Ver: QX7310"},
      {1, true, 1, 0, "   IC Ver: QX7310"},
      {2, false, 1, 1, "   IC Ver: RM5170"},
      {3, false, 0, 0, "   IC Ver: unKnown-0x3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    simtest::SimTestLine line(SimLineText(1, "tester", "ic_version = " + std::to_string(c.version) + "\n"));
    auto e = SlotEngine(line, 1);
    // Set beforehand so that the 0 expected below shows the check clears it.
    e->m_bIcThirdFlag = 1;
    // A rejected version leaves this earlier error in place, so a caller has to go by the return
    // value and not by Result().
    e->SetError("I_x99", "earlier");
    EXPECT_EQ(e->CheckICVer(), c.passes);
    EXPECT_EQ(e->m_bIcQX7310, c.qx7310);
    EXPECT_EQ(e->m_bIcRM5170, c.rm5170);
    EXPECT_EQ(e->m_bIcThirdFlag, 0);
    EXPECT_TRUE(ReportHas(c.line, 1));
    EXPECT_EQ(Report(1).find("Check ICVer. OK, Total take") != std::string::npos, c.passes);
    EXPECT_EQ(e->Result().code, "I_x99");  // no code of its own
    EXPECT_EQ(AccessRegister(line), 0u);
  }
}

}  // namespace
