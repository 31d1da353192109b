#include <gtest/gtest.h>

#include "run/ResultsChecksum.h"
#include "run/WorkerFixture.h"
#include "support/TestFacts.h"

namespace runtest {
namespace {

TEST(ResultsChecksumTest, Crc16ModbusOverLinesWithoutTheirEnds) {
  struct Case {
    const char* text;
    uint16_t crc;
  };
  const Case cases[] = {
      {"123456789", 0x4B37},
      {"abc", 0x5749},
      {"", 0xFFFF},
      {"1234\n56789", 0x4B37},
      {"1234\r\n56789\r\n", 0x4B37},
      {"1234\r\n\r\n//comment\r\n56789", 0x4B37},
      {"// 1234\n\n123456789\n//", 0x4B37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ResultsChecksumOfText(c.text), c.crc);
  }
  // A line that begins with a single slash counts.
  EXPECT_EQ(ResultsChecksumOfText("/1234\n56789"), ResultsChecksumOfText("/123456789"));
  EXPECT_NE(ResultsChecksumOfText("/123456789"), 0x4B37);
}

class ResultsFileTest : public WorkerFixture {};

TEST_F(ResultsFileTest, ChecksumOfTheFileIgnoresItsLineEnds) {
  WriteFile("crlf.txt", "[Base Info]\r\nWorkOrder=A1\r\n");
  WriteFile("lf.txt", "[Base Info]\nWorkOrder=A1\n");
  const auto expected = ResultsChecksumOfText("[Base Info]WorkOrder=A1");
  EXPECT_EQ(CMPWorker::ComputeResultsChecksum(".\\crlf.txt"), expected);
  EXPECT_EQ(CMPWorker::ComputeResultsChecksum(".\\lf.txt"), expected);
  EXPECT_EQ(CMPWorker::ComputeResultsChecksum(".\\missing.txt"), std::nullopt);
}

TEST_F(ResultsFileTest, PassAndFailLines) {
  SetParam("Device Info", "ISP_MPBINCode", "C:\\Images\\QX7310_MP_A1.bin   ");
  clock_->Advance(65'000);  // 10:01:05
  auto worker = KeptWorker(3);
  worker->SetStartTime("2026/12/12_10:00:00");
  CMPEngine& e = worker->Engine();
  e.SetBoard({.fwVersion = "3.08"});
  DriveFacts& drive = TestFacts::Drive(e);
  drive.serialNumber = "SN0042";
  drive.rdtTotalSeconds = 7200;
  drive.standByCurrentText = "0000";
  drive.wrCurrentText = "215.50";
  worker->WriteResultsLine(worker->Record(true));

  const std::string key = "[2026/12/12_10:00:00~10:01:05,03]";
  // Eleven fields; the tool version and "(Normal)" share one comma field.
  EXPECT_EQ(Results(key), "0,Tester_03,3.08,V2.05(Normal),QX7310_MP_A1.bin,SN0042,7200,0000,215.50,Pass");

  // The checksum covers the file as it stood before the checksum was written.
  std::string text = ReadFile("Log/WO_A1_MP.txt");
  const size_t at = text.find("Checksum=");
  ASSERT_NE(at, std::string::npos);
  const std::string stored = text.substr(at + 9, text.find('\r', at) - at - 9);
  text.erase(at, text.find('\n', at) + 1 - at);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04x", ResultsChecksumOfText(text));
  EXPECT_EQ(stored, expected);

  // A drive of the same slot that started and ended in the same seconds (a pass
  // after the first) never writes over the first line: its key ends a second
  // later. Its message keeps its commas and loses its line breaks.
  e.SetError("F_E03", "Erase fail, CE 3, block 12\r\nretried");
  worker->WriteResultsLine(worker->Record(false));
  ASSERT_EQ(ResultKeys().size(), 2u);
  EXPECT_EQ(Fields(Results(key)).back(), "Pass");
  // A third takes the next second again.
  worker->WriteResultsLine(worker->Record(false));
  EXPECT_EQ(ResultKeys().size(), 3u);
  EXPECT_FALSE(Results("[2026/12/12_10:00:00~10:01:07,03]").empty());
  const std::vector<std::string> fields = Fields(Results("[2026/12/12_10:00:00~10:01:06,03]"));
  ASSERT_EQ(fields.size(), 14u);
  EXPECT_EQ(fields[9], "Fail");
  EXPECT_EQ(fields[10], "F_E03");
  EXPECT_EQ(fields[11] + "," + fields[12] + "," + fields[13], "Erase fail, CE 3, block 12  retried");
}

}  // namespace
}  // namespace runtest
