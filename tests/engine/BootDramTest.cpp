// Boot-code DRAM test on a simulated drive in its boot code: no size, a whole
// pass with the chunk count of the size, a bit flip in a middle chunk, the
// progress bar's end, and a drive that is not on its boot code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"

using enginetest::SimStepFixture;

namespace {

const std::string kParam = "[Device Info]\r\nControllerType=QX7310\r\n";

size_t Count(simtest::SimTestLine& line, uint8_t command, uint8_t subOp) {
  return line.slot(3).Log().Count([=](const sim::LoggedCommand& c) {
    return c.cdb[0] == 0x08 && c.cdb[2] == 0x71 && c.cdb[4] == command && c.cdb[5] == subOp;
  });
}

}  // namespace

class BootDramTest : public SimStepFixture {};

TEST_F(BootDramTest, NoSizeNoCommand) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\nstate = boot\n"));
  auto e = SlotEngine(line, 3);
  ASSERT_TRUE(e->SDRTestOnBootCode(nullptr, 10));
  EXPECT_TRUE(ReportHas("     Get SDR size=0 on INI file."));
  EXPECT_TRUE(line.slot(3).Log().Entries().empty());
}

TEST_F(BootDramTest, WholeDramWrittenReadAndCompared) {
  WriteFile("param.ini", kParam + "[Options]\r\nDDRSize=64\r\n");
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\nstate = boot\n"));
  auto e = SlotEngine(line, 3);
  CProgressPosition progress(40);
  ASSERT_TRUE(e->SDRTestOnBootCode(&progress, 20)) << e->Result().message;
  // 64 MB: 1024 chunks of 64 KiB each way, no partial chunk.
  EXPECT_EQ(Count(line, 0x31, 0x40), 1024u);
  EXPECT_EQ(Count(line, 0x21, 0x12), 1024u);
  EXPECT_EQ(Count(line, 0x31, 0x24), 2048u);
  EXPECT_EQ(e->Drive().systemInfo.dramSizeMB, 64);
  // The last chunk holds the pattern.
  std::vector<uint8_t> last(0x10000);
  Drive(line, 3).dram.Read((64u << 20) / 512 - 128, 128, last.data());
  EXPECT_EQ(0, std::memcmp(last.data(), e->m_PageAreaBase[0].data(), last.size()));
  // Half the span after each pass, never up to the end (40 + 20).
  EXPECT_EQ(progress.GetPos(), 50);
  EXPECT_TRUE(ReportHas("     Write SDR done, on Boot Code."));
  EXPECT_TRUE(ReportHas("     Read/Compare SDR done, on Boot Code."));
  EXPECT_NE(Report().find("Write-Read SDR on Boot Code Done- Total take "), std::string::npos);
}

TEST_F(BootDramTest, BitFlipInAMiddleChunk) {
  WriteFile("param.ini", kParam + "[Options]\r\nDDRSize=1\r\n");
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\nstate = boot\n"));
  Drive(line, 3).features.dramFlips.insert(5 * 0x10000 + 1234);
  auto e = SlotEngine(line, 3);
  EXPECT_FALSE(e->SDRTestOnBootCode(nullptr, 10));
  EXPECT_EQ(e->Result().code, "I_C13");
  EXPECT_EQ(e->Result().message, "Compare SDR Data Failed_loop=5");
  const std::string written = ReadFile("SDR_WriteData.txt");
  const std::string read = ReadFile("SDR_Readdata.txt");
  ASSERT_EQ(written.size(), 65536u);
  ASSERT_EQ(read.size(), 65536u);
  EXPECT_EQ(static_cast<uint8_t>(written[1234] ^ read[1234]), 0x10);
  EXPECT_EQ(written.substr(0, 1234), read.substr(0, 1234));
  EXPECT_EQ(written.substr(1235), read.substr(1235));
  // Chunks 6 to 15 were not read.
  EXPECT_EQ(Count(line, 0x21, 0x12), 6u);
}

// The window runs from 0x60000000 to the top of the 32-bit address space: 2560 MB
// fit exactly (the first write goes out), anything larger is refused before any
// command instead of wrapping into program RAM.
TEST_F(BootDramTest, SizeMustFitTheDramWindow) {
  struct Case {
    int mb;
    const char* message;
  } cases[] = {
      {2560, "ISPProgramPRAM_DDR Write_loop:0 failed !!"},
      {2561, "DDRSize=2561 MB does not fit the DRAM window"},
      {4096, "DDRSize=4096 MB does not fit the DRAM window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mb);
    WriteFile("param.ini", kParam + "[Options]\r\nDDRSize=" + std::to_string(c.mb) + "\r\n");
    // The drive refuses the first DRAM write: only the size check is under test.
    simtest::SimTestLine line(
        enginetest::SimLineText(3, "tester", "[slot 3]\nstate = boot\nfault = vendor=0x40 -> status=2\n"));
    auto e = SlotEngine(line, 3);
    EXPECT_FALSE(e->SDRTestOnBootCode(nullptr, 10));
    EXPECT_EQ(e->Result().message, c.message);
    EXPECT_EQ(e->Drive().systemInfo.dramSizeMB, c.mb);
    const bool refused = std::string(c.message).rfind("DDRSize", 0) == 0;
    EXPECT_EQ(e->Result().code, refused ? "I_C20" : "I_C13");
    EXPECT_EQ(Count(line, 0x31, 0x24) == 0, refused);  // no DRAM address was set
  }
}

TEST_F(BootDramTest, NotOnTheBootCode) {
  WriteFile("param.ini", kParam + "[Options]\r\nDDRSize=1\r\n");
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));  // production firmware runs
  auto e = SlotEngine(line, 3);
  EXPECT_FALSE(e->SDRTestOnBootCode(nullptr, 10));
  EXPECT_EQ(e->Result().code, "I_C13");
  EXPECT_EQ(e->Result().message, "ISPProgramPRAM_DDR Write_loop:0 failed !!");
}
