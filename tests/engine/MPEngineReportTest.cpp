// The device report, fail section, error-log entry, Fail_Log copy, serial-number
// records, current logs, dumps and the status-box text, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "device/DriveCommand.h"
#include "engine/EngineFixture.h"
#include "engine/rules/SafeFileName.h"
#include "platform/ColorEditModel.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/ScopedMockTransport.h"
#include "support/TestFacts.h"

using enginetest::EngineFixture;
using enginetest::kPcName;
using enginetest::Stars;

namespace {

// The same twelve bytes come back in the fail section's AP Command line, in lower-case hex with
// leading zeros dropped: 0A is printed as [a] and 00 as [0].
const char* kKeyBlock = "08 F2 71 00 8A 51 0A 5A A5 7E A0 01";
// WriteFailReport sends this command itself to fill the ATA Reg line, so tests that expect the
// line must queue a reply for it first.
const char* kCardDetect = "08 F2 50 00 00 00 00 00 00 00 00 01";
// Leading bytes of the command that fetches the 528-byte page behind the debug block; the rest of
// the command is not spelled out here.
const char* kUsbPage = "08 F2 A0";

// Builds the exact text that "START" writes. The defaults are the slot of RunEngine's engine and
// the fixture clock's starting time. Single-digit minutes and seconds get no leading zero, so
// 10:00:03 is passed as "10: 0: 3".
std::string StartBlock(const char* time = "10: 0: 0", int slot = 3) {
  return Stars() + "Day: (2026\\12\\12) Time: (" + time + ")  SlotNo:" + std::to_string(slot) + "\r\n" +
         "MP ver:V0205    MPBinType:AD01    RDTBinType:AD02\r\n" + "Test Station:MP  Check RDT Table:1\r\n" +
         "INI file:param.ini\r\n" + Stars();
}

// A card-detect reply whose ATA register bytes 10-15 are 04 01 12 34 56 E0.
std::vector<uint8_t> DetectReply() {
  // Bytes 10-15 are the ones the report prints, as [4][1][12][34][56][e0]. The values at 5 and 8
  // do not appear in that line.
  std::vector<uint8_t> r(16, 0);
  r[5] = 1;
  r[8] = 0x51;
  r[10] = 0x04;
  r[11] = 0x01;
  r[12] = 0x12;
  r[13] = 0x34;
  r[14] = 0x56;
  r[15] = 0xE0;
  return r;
}

class ReportTest : public EngineFixture {
 protected:
  // Scripts the replies the engine gets. As a fixture member it outlives the engines, which are
  // locals of the test bodies.
  testsupport::ScopedMockTransport mock_;
};

TEST_F(ReportTest, StartStepAndEndLines) {
  auto e = RunEngine();
  // A leftover serial number proves that "START" clears it. If it survived, "END" would file a
  // pass record under the previous drive's number, which the last check of this test rules out.
  TestFacts::Drive(*e).serialNumber = "stale";
  e->WriteReport("START", true);
  EXPECT_TRUE(e->Drive().serialNumber.empty());
  // The flag picks the line's form: true indents the text by three blanks, false puts "[ Success ]
  // " in front of it.
  e->WriteReport("Check Device Normal mode Current= 12.50 mA", true);
  e->WriteReport("Open tester OK", false);
  e->WriteReport("start", false);  // only the exact "START" is a command
  // 65,000 ms move the clock from 10:00:00 to 10:01:05, which the end line prints as "10: 1: 5".
  clock_->Advance(65'000);
  e->WriteReport("END", true);
  EXPECT_EQ(Report(), StartBlock() +
                          "   Check Device Normal mode Current= 12.50 mA \r\n"
                          "[ Success ] Open tester OK \r\n"
                          "[ Success ] start \r\n"
                          "[ End ] Time: (10: 1: 5) \r\n");
  // The literal really holds two backslashes after D_Reports. The path is compared as text, so
  // both must be there.
  EXPECT_EQ(e->m_ReportPath, std::string(".\\Log\\D_Reports\\\\") + kPcName + "_3_Report.txt");
  // No serial number: no pass record.
  EXPECT_FALSE(Exists("Log/SATA_RecordSN.ini"));
}

TEST_F(ReportTest, StartTwiceKeepsOnlyTheSecondBlock) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  e->WriteReport("first run", true);
  clock_->Advance(3'000);
  e->WriteReport("START", true);
  // The report holds the block stamped three seconds later and nothing else: a second "START"
  // replaces the file's content, it does not append.
  EXPECT_EQ(Report(), StartBlock("10: 0: 3"));
}

TEST_F(ReportTest, HeaderReadsTheStationSectionAndTheChosenIniFile) {
  WriteFile("Configuration/System/MPToolSetting.ini",
            "[General Info]\r\nBuildVersion=V0201_T5\r\nTestStation=RDTResult\r\n"
            "IniFilePath=D:\\INI_files\\ini_Hynix(AD)\\param_AD.ini\r\n");
  // Both sections carry the key with different values. TestStation=RDTResult must lead to
  // [03_RDTResult] and print 7; reading the MP section would print 1.
  WriteFile("param.ini", "[03_RDTResult]\r\nCheck_RDT_Table=7\r\n[04_MP]\r\nCheck_RDT_Table=1\r\n");
  CMPEngine e(3, 10, 12, ".\\Log", nullptr);
  e.WriteReport("START", true);
  EXPECT_EQ(Report(12), Stars() + "Day: (2026\\12\\12) Time: (10: 0: 0)  SlotNo:12\r\n" +
                            "MP ver:V0201_T5    MPBinType:    RDTBinType:\r\n" +
                            "Test Station:RDTResult  Check RDT Table:7\r\n" +
                            "INI file:D:\\INI_files\\ini_Hynix(AD)\\param_AD.ini\r\n" + Stars());
}

TEST_F(ReportTest, LinesBeforeStartAreLost) {
  auto e = RunEngine();
  // Without a "START" the line is dropped and no report file is created, so callers must start the
  // report before they log steps.
  e->WriteReport("too early", true);
  EXPECT_FALSE(Exists(ReportName()));
}

TEST_F(ReportTest, EndWithSerialRecordsThePass) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  // Set after "START", because "START" empties the serial number and "END" files the pass record
  // only when there is one.
  TestFacts::Drive(*e).serialNumber = "SN0001";
  e->WriteReport("END", true);
  EXPECT_EQ(plat::GetProfileString("Tester-3 PASS", "[2026-12-12 10:00:00]", "", ".\\Log\\SATA_RecordSN.ini"),
            "SN0001");
}

TEST_F(ReportTest, FailSectionAfterAFailedCommand) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  TestFacts::Drive(*e).serialNumber = "SN0001";
  // Filled beforehand so that the later check for an empty m_WorkText proves it was cleared.
  e->m_WorkText = "scratch";
  // All five attempts fail, which gives the report lines retry = 0 to retry = 4. The 300 ms waits
  // also move the test clock: four make 1200 ms and five 1500 ms, so either way the fail section
  // is stamped 10: 0: 1.
  mock_->Expect(kKeyBlock).In(16).Times(5).OsError(1117);
  EXPECT_FALSE(e->SetAPKeyWithRetry(1, 300));
  // This detect succeeds after the key command has failed. The report must still show the key
  // command's bytes and error 1117, so both have to be kept from before the detect is sent.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(DetectReply());
  e->WriteFailReport();

  const std::string failSection =
      "[ Fail ]  Error Message : Issue Set AP key command Fail. \r\n"
      "             Error Code : 0x400 \r\n"
      "             AP Command : [8]-[f2]-[71]-[0]-[8a]-[51]-[a]-[5a]-[a5]-[7e]-[a0]-[1] \r\n"
      "             OS LastError : [ 1117 ] \r\n"
      "             ATA Reg:[4][1][12][34][56][e0]\r\n"
      "[ Error End ] Time: (10: 0: 1) \r\n";
  const std::string expected = StartBlock() +
                               "   Set AP Key retry = 0 \r\n"
                               "   Set AP Key retry = 1 \r\n"
                               "   Set AP Key retry = 2 \r\n"
                               "   Set AP Key retry = 3 \r\n"
                               "   Set AP Key retry = 4 \r\n" +
                               failSection;
  EXPECT_EQ(Report(), expected);
  EXPECT_EQ(e->m_LastOsError, 1117);
  EXPECT_EQ(e->Result().code, "I_x01");  // left as it was
  EXPECT_TRUE(e->m_WorkText.empty());

  // The copy in Fail_Log, the error-log entry and the serial-number record.
  EXPECT_EQ(ReadFile("Log/Fail_Log/SN0001(fail)_3.txt"), expected);
  // The entry's key holds the time, the slot padded to two digits and the serial number; its value
  // is the error code and message joined by a colon.
  EXPECT_EQ(plat::GetProfileString("Error List", "[2026-12-12 10:00:01]   SlotNo:03   SN:SN0001", "",
                                   ".\\Log\\Error_Init.log"),
            "0x400:Issue Set AP key command Fail.");
  // The raw text is searched as well, because the profile read above returns the value without the
  // blank that the file has after the equals sign.
  EXPECT_NE(ReadFile("Log/Error_Init.log")
                .find("[2026-12-12 10:00:01]   SlotNo:03   SN:SN0001= 0x400:Issue Set AP key command Fail."),
            std::string::npos);
  EXPECT_EQ(plat::GetProfileString("Port-3 Error", "[2026-12-12 10:00:01]", "", ".\\Log\\SATA_RecordSN.ini"), "SN0001");
}

TEST_F(ReportTest, NoRegisterLineAfterSemaphoreTimeout) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  // OS error 121 is the semaphore timeout. After it the fail section goes straight from the OS
  // LastError line to the end line, with no ATA Reg line between them.
  mock_->Expect("08 F2 50 20 00 00 00 00 00 00 00 01").Timeout(10).In(16).OsError(121);
  uint8_t reply[16];
  EXPECT_FALSE(e->m_Command->GetCardCurrent(reply, 16));
  // The engine's code T_I12 reaches the report in its numeric form, 0x60B.
  e->SetError("T_I12", "Issue Get Card Current Command Fail");
  e->WriteFailReport();  // no card detect may be sent
  EXPECT_EQ(Report(), StartBlock() +
                          "[ Fail ]  Error Message : Issue Get Card Current Command Fail \r\n"
                          "             Error Code : 0x60B \r\n"
                          "             AP Command : [8]-[f2]-[50]-[20]-[0]-[0]-[0]-[0]-[0]-[0]-[0]-[1] \r\n"
                          "             OS LastError : [ 121 ] \r\n"
                          "[ Error End ] Time: (10: 0: 0) \r\n");
}

TEST_F(ReportTest, FailedDetectPrintsClearedRegisters) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  e->SetError("P_x01", "Card Not Exist or detect Failed(check 300 times).");
  // The reply carries valid register bytes, but the command also reports an OS error. The bytes
  // must then be discarded, and six zeros are printed in place of 04 01 12 34 56 E0.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(DetectReply()).OsError(1167);
  e->WriteFailReport();
  EXPECT_NE(Report().find("             ATA Reg:[0][0][0][0][0][0]\r\n"), std::string::npos);
}

// Byte 484 selects the tester name line. Bytes 256 to 258 supply the numbers of the other line:
// USB Gen_3, SATA Gen_2 and Power_On 1.
std::vector<uint8_t> TesterPage(uint8_t kind) {
  std::vector<uint8_t> page(528, 0);
  page[484] = kind;
  page[256] = 3;
  page[257] = 2;
  page[258] = 1;
  return page;
}

// The code I_I24 gets a debug block and I_x24 does not. The USB line appears for versions 3.03,
// 3.10 and 10.03 and is absent for 1.33 and 3.02. Comparing versions as text would put 10.03 below
// 3.03, and the blanks around " 3.03 " must not matter. Kind 9 has no tester name, yet its USB
// line is still written.
TEST_F(ReportTest, DebugBlockOnlyForTheReplacedCode) {
  struct Case {
    const char* code;
    uint8_t kind;
    const char* fw;
    std::string block;  // empty: no page read at all
  } cases[] = {
      {"I_I24", 4, "3.10",
       "[ Debug Message ] \r\n     SATAIII V3.x, 5V+3.3V Tester \r\n"
       "     USB Gen_3, SATA Gen_2, SATA Power_On: 1  \r\n"},
      {"I_I24", 1, "3.02", "[ Debug Message ] \r\n     2.5\" 5V Tester \r\n"},
      {"I_I24", 2, "10.03",
       "[ Debug Message ] \r\n     1.8\" 3.3V Tester \r\n"
       "     USB Gen_3, SATA Gen_2, SATA Power_On: 1  \r\n"},
      {"I_I24", 3, "1.33", "[ Debug Message ] \r\n     SATA V2.5, 5V+3.3V Tester \r\n"},
      {"I_I24", 9, " 3.03 ", "[ Debug Message ] \r\n     USB Gen_3, SATA Gen_2, SATA Power_On: 1  \r\n"},
      {"I_x24", 4, "3.10", ""},
  };
  for (const Case& c : cases) {
    auto e = RunEngine();
    e->WriteReport("START", true);
    e->SetError(c.code, "Reset status fail , Card State Is 0x00");
    e->SetBoard({.fwVersion = c.fw});
    mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(DetectReply());
    // The page is queued only where a block is expected, and after the card detect, which
    // WriteFailReport sends first.
    if (!c.block.empty()) mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(TesterPage(c.kind));
    e->WriteFailReport();
    std::string report = Report();
    // Cutting from the end line onwards makes the comparison prove two things: the block follows
    // that line, and nothing else does.
    std::string tail = report.substr(report.find("[ Error End ]"));
    EXPECT_EQ(tail, "[ Error End ] Time: (10: 0: 0) \r\n" + c.block) << c.code << " " << c.fw;
  }
  // A failed page read writes no debug block.
  auto e = RunEngine();
  e->WriteReport("START", true);
  e->SetError("I_I24", "x");
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(DetectReply());
  mock_->Expect(kUsbPage).Timeout(10).In(528).OsError(1167);
  e->WriteFailReport();
  EXPECT_EQ(Report().find("[ Debug Message ]"), std::string::npos);
}

TEST_F(ReportTest, FailCopyNameNeverLeavesTheFailFolder) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  // Traced through the file name: "..\..\" becomes six underscores, then "/" and ":" become one
  // each, giving "______evil_SN_7".
  TestFacts::Drive(*e).serialNumber = "..\\..\\evil/SN:7";
  e->SetError("I_x01", "x");
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(DetectReply());
  e->WriteFailReport();
  EXPECT_TRUE(Exists("Log/Fail_Log/______evil_SN_7(fail)_3.txt"));
  EXPECT_FALSE(Exists("evil"));
  // The record keeps the serial number as it is.
  EXPECT_EQ(plat::GetProfileString("Port-3 Error", "[2026-12-12 10:00:00]", "", ".\\Log\\SATA_RecordSN.ini"),
            "..\\..\\evil/SN:7");
}

TEST_F(ReportTest, NoFailCopyWithoutTheFailFolder) {
  // Creates Log2 with D_Reports but no Fail_Log. The engine must not create the missing folder; it
  // skips the copy and still writes the error log.
  dir_.write("Log2/D_Reports/.keep", "");
  CMPEngine e(3, 1, 3, ".\\Log2", nullptr);
  enginetest::UseTransport(e, TransportMode::Tester);
  e.WriteReport("START", true);
  e.SetError("I_x01", "x");
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(DetectReply());
  e.WriteFailReport();
  EXPECT_FALSE(Exists("Log2/Fail_Log"));
  EXPECT_NE(ReadFile("Log2/Error_Init.log").find("SlotNo:03"), std::string::npos);
}

// Characters are replaced one for one, so the length stays the same: the six in a*?"<>|b become
// six underscores. A dot inside a name such as "AB-12_3.x" is kept, while a name made only of dots
// is replaced entirely.
TEST(SafeFileNameTest, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SN0001", "SN0001"},   {"AB-12_3.x", "AB-12_3.x"},
      {"a/b\\c", "a_b_c"},    {"..", "__"},
      {"...", "___"},         {".", "_"},
      {"C:x", "C_x"},         {"a*?\"<>|b", "a______b"},
      {"line\r\n", "line__"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileNamePart(c.in), c.out) << c.in;
}

TEST_F(ReportTest, CurrentLogsByKind) {
  auto e = RunEngine();
  // The second argument picks the file: 0 idle, 1 WR, 3 burn-in. Repeated calls append, so the
  // idle file ends up with both of its lines.
  e->AppendCurrentLog("12.50\r\n", 0);
  e->AppendCurrentLog("13.00\r\n", 0);
  e->AppendCurrentLog("99.00\r\n", 1);
  e->AppendCurrentLog("77.00\r\n", 3);
  e->AppendCurrentLog("55.00\r\n", 2);  // no log of that kind
  EXPECT_EQ(ReadFile("3_IdleCurrent.txt"), "12.50\r\n13.00\r\n");
  EXPECT_EQ(ReadFile("3_WRCurrent.txt"), "99.00\r\n");
  EXPECT_EQ(ReadFile("3_BurnIn.txt"), "77.00\r\n");
  EXPECT_FALSE(Exists("3_.txt"));

  dir_.write("Log/Current/.keep", "");
  // The new folder applies from the next call on. Its file holds only the 1.00 line, since the
  // earlier values went to the file outside it.
  e->m_CurrentLogFolder = ".\\Log\\Current\\";
  e->AppendCurrentLog("1.00\r\n", 0);
  EXPECT_EQ(ReadFile("Log/Current/3_IdleCurrent.txt"), "1.00\r\n");
}

TEST_F(ReportTest, DumpsAndTextFiles) {
  auto e = RunEngine();
  const uint8_t bytes[4] = {0, 1, 0xFE, 0xFF};
  EXPECT_TRUE(e->SaveBufferToFile(".\\dump.bin", bytes, 4));
  // The length 4 is needed because the text starts with a zero byte, at which a plain literal
  // would end.
  EXPECT_EQ(ReadFile("dump.bin"), std::string("\x00\x01\xFE\xFF", 4));
  // A shorter second save must leave two bytes, not four, so saving replaces the old content where
  // AppendTextFile adds to it.
  EXPECT_TRUE(e->SaveBufferToFile(".\\dump.bin", bytes, 2));
  EXPECT_EQ(ReadFile("dump.bin"), std::string("\x00\x01", 2));

  // A missing folder is not created. The save fails, and the message names the path in its host
  // form.
  EXPECT_FALSE(e->SaveBufferToFile(".\\missing\\dump.bin", bytes, 4));
  EXPECT_EQ(e->Result().code, "A_x08");
  EXPECT_EQ(e->Result().message, "Open saving file-" + plat::ToHostPath(".\\missing\\dump.bin") + " Failed");

  EXPECT_TRUE(e->AppendTextFile(".\\notes.txt", "one\r\n"));
  EXPECT_TRUE(e->AppendTextFile(".\\notes.txt", "two\r\n"));
  EXPECT_EQ(ReadFile("notes.txt"), "one\r\ntwo\r\n");
  // Both failures use the code A_x08, so the first must be cleared for the next checks to prove
  // that AppendTextFile sets it too.
  e->ClearError();
  EXPECT_FALSE(e->AppendTextFile(".\\missing\\notes.txt", "x"));
  EXPECT_EQ(e->Result().code, "A_x08");
  EXPECT_EQ(e->Result().message, "Open save file Failed.");
}

TEST_F(ReportTest, SlotStatusTextGoesToTheBoxModel) {
  plat::ColorEditModel box;
  CMPEngine e(3, 1, 7, ".\\Log", &box);
  // The text is the slot number, an asterisk and the message: "7*Power on". With the flag true,
  // the message is dropped and only "7" remains.
  e.SetSlotStatusText("Power on", false);
  EXPECT_EQ(box.GetText(), "7*Power on");
  EXPECT_EQ(box.GetStatusTextColor(), 0x000000u);
  EXPECT_EQ(box.GetStatusBackColor(), 0x00FFFFu);
  e.SetSlotStatusText("ignored", true);
  EXPECT_EQ(box.GetText(), "7");

  CMPEngine probe(3, 11, "", 0, 0);  // no box: nothing happens
  probe.SetSlotStatusText("x", false);
}

}  // namespace
