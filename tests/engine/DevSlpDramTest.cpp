// DEVSLP check and DRAM test on simulated drives: the DEVSLP sequence and its
// faults (no capable tester, never enabled, never sleeps, never wakes, refused
// board commands, a bridge); the DRAM size check, chunk coverage (the last chunk
// is left out), the chunk size by tester and SC with its clamp, a bit flip with
// its dumps, refused transfers and the progress.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "sim/CommandLog.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SimLineText;

// Fixture shared by the DEVSLP and DRAM tests below. Its helpers judge the engine from outside: by
// the text it wrote to the report of slot 1 and by the commands that the simulated drive logged.
class DevSlpDramTest : public enginetest::SimStepFixture {
 protected:
  // Counts by restarting the search one character after the last hit, so overlapping matches count
  // too. The report is fetched afresh on every call, which lets a test call this after each engine
  // run.
  int Count(const std::string& text) const {
    const std::string report = Report(1);
    int n = 0;
    for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++n;
    return n;
  }
  // A DEVSLP-capable engine on a tester (its firmware reports page information).
  std::unique_ptr<CMPEngine> DevSlpEngine(simtest::SimTestLine& line) {
    auto e = SlotEngine(line, 1);
    // CheckDEVSLP needs infoValid to be 1; with 0 it stops with P_W19, as the first row of
    // DevSlpFaults shows.
    e->SetBoard({.infoValid = 1});
    return e;
  }
  struct Dma {
    uint8_t command;
    // Eight bits wide like the command byte, so a transfer of 256 sectors is held as 0.
    uint8_t count;
    uint32_t lba;
  };
  // The DMA transfers the slot's log holds (tunnel blocks with READ/WRITE DMA).
  static std::vector<Dma> DmaCommands(simtest::SimTestLine& line) {
    std::vector<Dma> out;
    for (const sim::LoggedCommand& c : line.slot(1).Log().Entries()) {
      // Two filters: the first three bytes pick out the tunnel blocks, then byte 4 must be 0xC8
      // (read) or 0xCA (write). Other logged commands, such as IDENTIFY, are dropped, so tests can
      // compare the result by index.
      if (c.cdb[0] != 0x08 || c.cdb[1] != 0xF2 || c.cdb[2] != 0x71) continue;
      if (c.cdb[4] != 0xC8 && c.cdb[4] != 0xCA) continue;
      // The LBA is stored low byte first in bytes 7 to 9. Bytes 00 03 00 give 0x000300, which is
      // sector 768.
      out.push_back({c.cdb[4], c.cdb[6], static_cast<uint32_t>(c.cdb[7] | (c.cdb[8] << 8) | (c.cdb[9] << 16))});
    }
    return out;
  }
};

TEST_F(DevSlpDramTest, DevSlpSequenceOnAHealthyDrive) {
  simtest::SimTestLine line(SimLineText(1, "tester"));
  auto e = DevSlpEngine(line);
  ASSERT_TRUE(e->CheckDEVSLP()) << e->Result().code << " " << e->Result().message;
  // The lines in their order (the firmware check may write its own between them).
  const std::string report = Report(1);
  size_t at = 0;
  for (const char* text :
       {"[ Success ]    DEVSLP_SET_Feature enable. \r\n", "[ Success ]    DEVSLP_IO_Control enable. \r\n",
        "[ Success ]    DEVSLP_IO_Control disable. \r\n", "[ Success ]    DEVSLP_SET_Feature disable \r\n",
        "   Check DEVSLP Done. \r\n"}) {
    // The search resumes at the start of the previous hit, not behind it. That still proves the
    // order, because the expected texts all differ at their beginning and so cannot match at the
    // same place. The ASSERT below keeps npos from becoming the next start position.
    at = report.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << report;
  }
  EXPECT_EQ(report.find("retry_"), std::string::npos);
  // The drive state is read under the slot's mutex. The lock is declared after the line and the
  // engine, so it is released before either of them is destroyed.
  std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
  EXPECT_FALSE(Drive(line, 1).devslpEnabled);
  EXPECT_FALSE(Drive(line, 1).devslpAsserted);
}

TEST_F(DevSlpDramTest, EnabledOnTheThirdCommandWritesTwoRetryLines) {
  // The first two IDENTIFY replies after the first read carry no enabled bit.
  simtest::SimTestLine line(SimLineText(1, "tester", "fault = ata=0xEC at=2 times=2 -> fill=0\n"));
  auto e = DevSlpEngine(line);
  ASSERT_TRUE(e->CheckDEVSLP()) << e->Result().message;
  // This text is the common start of the retry lines, so it counts them all; the next check pins
  // the full line for number 2. Two replies without the bit give two retries, and the third
  // succeeds.
  EXPECT_EQ(Count("DEVSLP_SET_Feature enable, retry_"), 2);
  EXPECT_EQ(Count("     DEVSLP_SET_Feature enable, retry_2 \r\n"), 1);
}

TEST_F(DevSlpDramTest, DevSlpFaults) {
  struct Case {
    const char* name;
    const char* keys;
    bool capable;
    const char* code;
    const char* message;
    // Whether the report must contain a "[ Fail ]" block. The missing page information and the
    // unreadable card state end the check without one.
    bool failBlock;
  } cases[] = {
      {"tester firmware without page information", "", false, "P_W19", "Tester F/W must ~v3.03 for check DEVSLP !",
       false},
      {"never enabled", "devslp = no\n", true, "T_W10", "DEVSLP NOT enable after set feature 10 times !", true},
      {"never sleeps", "devslp_fault = never-sleeps\n", true, "T_W11",
       "     Device Status == 0x50 after IO_Control Enable !", true},
      {"never wakes", "devslp_fault = never-wakes\n", true, "T_W11",
       "     Device Status != 0x50 (0xd0) after IO_Control disable !", true},
      {"pin command refused", "fault = board=0x05 times=always -> status=2\n", true, "T_W11",
       "     issue DEVSLP_IO_Control disable command failed !", true},
      {"feature command refused", "fault = board=0x06 times=always -> status=2\n", true, "T_W10",
       "issue DEVSLP_SET_Feature enable command failed !", true},
      {"card state unreadable on waking", "fault = board=0x00 at=2 times=always -> status=2\n", true, "T_W07",
       "Issue Card Detect command Fail", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", c.keys));
    auto e = SlotEngine(line, 1);
    e->SetBoard({.infoValid = static_cast<uint8_t>(c.capable ? 1 : 0)});
    // The log size is taken before the check so that the incapable case can prove it was turned
    // away without a single command reaching the drive.
    const size_t before = line.slot(1).Log().Size();
    EXPECT_FALSE(e->CheckDEVSLP());
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(e->Result().message, c.message);
    EXPECT_EQ(Report(1).find("[ Fail ]") != std::string::npos, c.failBlock);
    if (!c.capable) { EXPECT_EQ(line.slot(1).Log().Size(), before); }
  }
}

TEST_F(DevSlpDramTest, DevSlpCannotPassThroughABridge) {
  simtest::SimTestLine line(SimLineText(1, "u2a"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->CheckDEVSLP());
  // Just the T_W prefix is compared, so the test accepts whichever step of the sequence fails
  // first behind the bridge.
  EXPECT_EQ(e->Result().code.substr(0, 3), "T_W");
  EXPECT_EQ(Report(1).find("Check DEVSLP Done."), std::string::npos);
}

TEST_F(DevSlpDramTest, DramSizeCheck) {
  // The simulated drive reports 1 MB in all rows. An empty setting counts as 0 and is therefore a
  // mismatch, not a way to skip the check.
  struct Case {
    const char* ddrSize;
    bool sizeOnly;
    bool passes;
    const char* message;
  } cases[] = {
      {"", true, false, "Wrong DDR Size.(Ini:0-Get:1)"},
      {"2", true, false, "Wrong DDR Size.(Ini:2-Get:1)"},
      {"1", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ddrSize);
    SetParam("Options", "DDRSize", c.ddrSize);
    simtest::SimTestLine line(SimLineText(1, "tester", "state = burner\ndram_mb = 1\n"));
    auto e = SlotEngine(line, 1);
    CProgressPosition bar(0);
    EXPECT_EQ(e->SDRWriteReadTest(&bar, 10, c.sizeOnly), c.passes);
    if (!c.passes) {
      EXPECT_EQ(e->Result().code, "D_S01");
      EXPECT_EQ(e->Result().message, c.message);
    }
    // With sizeOnly set, neither a match nor a mismatch may start a transfer or move the progress
    // bar.
    EXPECT_TRUE(DmaCommands(line).empty());
    EXPECT_EQ(bar.GetPos(), 0);
  }
  SetParam("Options", "DDRSize", "");
}

// Chunks from 0 while a chunk ends before the range: with a range of 1024 sectors
// and 128-sector chunks, 0 .. 768 (seven), never 896.
TEST_F(DevSlpDramTest, ChunkCoverageAndSize) {
  // The two sysinfo bytes give the range in sectors, low byte first: 00 04 is 0x0400, or 1024.
  // With SC 64 the last chunk starts at 896 and ends at 960; one starting at 960 would end at
  // 1024, which is not before the range, so 15 chunks remain. A range of 128 leaves no room for
  // even one chunk of 128.
  struct Case {
    const char* name;
    const char* keys;
    const char* sc;
    bool wide;
    uint32_t chunk;
    uint32_t chunks;
    // Set where SC lies outside 1..256 and is clamped with a report line: 1000 becomes 256 and -3
    // becomes 1. An empty SC takes the tester's own size, 128 or 256, without that line, and a
    // valid SC wins over the wide tester's 256.
    bool clampLine;
  } cases[] = {
      {"range 1024, chunks of 128", "sysinfo.312 = 00\nsysinfo.313 = 04\n", "", false, 128, 7, false},
      {"SC 64", "sysinfo.312 = 00\nsysinfo.313 = 04\n", "64", false, 64, 15, false},
      {"SC 64 on a wide tester", "sysinfo.312 = 00\nsysinfo.313 = 04\n", "64", true, 64, 15, false},
      {"wide tester", "", "", true, 256, 7, false},
      {"SC above 256", "", "1000", false, 256, 7, true},
      {"SC below 1", "sysinfo.312 = 08\nsysinfo.313 = 00\n", "-3", false, 1, 7, true},
      {"range of one chunk", "sysinfo.312 = 80\nsysinfo.313 = 00\n", "", false, 128, 0, false},
  };
  SetParam("Options", "DDRSize", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("Write_Read DDR", "SC", c.sc);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("state = burner\ndram_mb = 1\n") + c.keys));
    auto e = SlotEngine(line, 1);
    if (c.wide) { e->SetBoard({.type = 4, .usbGeneration = 3, .infoValid = 1}); }
    ASSERT_TRUE(e->SDRWriteReadTest(nullptr, 10, 0)) << e->Result().code << " " << e->Result().message;
    EXPECT_EQ(e->m_UseUsb3Transfer, c.wide ? 1 : 0);
    std::vector<Dma> dma = DmaCommands(line);
    if (c.wide) {
      // The wide tester sends one extra transfer first. It is checked and removed so that index 0
      // is the first chunk again; the ASSERT guards front() and erase(), which need a non-empty
      // vector.
      ASSERT_FALSE(dma.empty());
      EXPECT_EQ(dma.front().count, 255);  // the probe
      dma.erase(dma.begin());
    }
    // The whole range is written before anything is read back, so writes fill the first half and
    // reads the second. With seven chunks, entry 7 is the read of LBA 0. The ASSERT protects the
    // indexing in the loop.
    ASSERT_EQ(dma.size(), 2 * c.chunks);
    for (uint32_t i = 0; i < c.chunks; ++i) {
      EXPECT_EQ(dma[i].command, 0xCA);
      EXPECT_EQ(dma[c.chunks + i].command, 0xC8);
      EXPECT_EQ(dma[i].lba, i * c.chunk);
      EXPECT_EQ(dma[c.chunks + i].lba, i * c.chunk);
      EXPECT_EQ(dma[i].count, static_cast<uint8_t>(c.chunk));  // 256 goes as 0
    }
    EXPECT_EQ(Count("is outside 1..256 sectors"), c.clampLine ? 1 : 0);
    EXPECT_NE(e->Result().message.find("DMA Write_Read SDR test ok, Total take"), std::string::npos);
  }
  SetParam("Write_Read DDR", "SC", "");
  SetParam("Options", "DDRSize", "");
}

TEST_F(DevSlpDramTest, BitFlipFailsWithTheDumps) {
  SetParam("Options", "DDRSize", "1");
  for (const char* keys : {"dram_flip = 66536\n", "state_fault = dram-bit-flip\n"}) {
    SCOPED_TRACE(keys);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("state = burner\ndram_mb = 1\n") + keys));
    auto e = SlotEngine(line, 1);
    CProgressPosition bar(0);
    EXPECT_FALSE(e->SDRWriteReadTest(&bar, 10, 0));
    EXPECT_EQ(e->Result().code, "D_S02");
    const bool atOffset = std::string(keys).find("dram_flip") != std::string::npos;
    // A chunk holds 128 * 512 = 65536 bytes, so byte 66536 falls in the second chunk, which starts
    // at sector 0x80. The other key flips a bit in the first chunk.
    EXPECT_EQ(e->Result().message, atOffset ? "     Compare DDR on 0x80 Failed" : "     Compare DDR on 0x0 Failed");
    const std::string written = ReadFile("ReadBackDDR-3.txt");
    const std::string read = ReadFile("ReadBackDDR-6.txt");
    // The dumps hold just the failing chunk, not the whole range. Equal sizes are asserted because
    // the loop below indexes both by the length of the first.
    ASSERT_EQ(written.size(), 128u * 512);
    ASSERT_EQ(read.size(), 128u * 512);
    int differing = 0;
    for (size_t i = 0; i < written.size(); ++i) {
      if (written[i] != read[i]) {
        ++differing;
        EXPECT_EQ(static_cast<uint8_t>(written[i] ^ read[i]), 0x10);
        // The offset within the dump is relative to its chunk: 66536 - 65536 = 1000.
        if (atOffset) { EXPECT_EQ(i, 66536u - 128 * 512); }
      }
    }
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(bar.GetPos(), 5);  // the write pass moved the bar, the read pass did not end
  }
  SetParam("Options", "DDRSize", "");
}

TEST_F(DevSlpDramTest, RefusedTransfers) {
  SetParam("Options", "DDRSize", "1");
  struct Case {
    const char* fault;
    const char* code;
    const char* message;
  } cases[] = {
      {"fault = ata=0xCA at=3 -> status=2\n", "I_S30", "     DMA_Write_DDR on 0x100 Failed !!"},
      {"fault = ata=0xC8 times=always -> status=2\n", "I_S31", "     DMA_Read_DDR on 0x0 Failed !!"},
      {"fault = vendor=0x13 times=always -> status=2\n", "I_S0A", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("state = burner\ndram_mb = 1\n") + c.fault));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(e->SDRWriteReadTest(nullptr, 10, 0));
    if (c.message != nullptr) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    } else {
      EXPECT_EQ(e->Result().code.find('x'), std::string::npos) << e->Result().code;  // with the letter S
    }
    EXPECT_NE(Report(1).find("[ Fail ]"), std::string::npos);
  }
  SetParam("Options", "DDRSize", "");
}

}  // namespace
