// Erase all and bad-block table build: the time-out and progress table (size x CE
// address mode x erase station), and the step on simulated drives with every
// outcome in both waiting forms, the retries, the key afterwards by type, one
// fail section per failure, and what the drive keeps of its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "engine/rules/EraseAllTiming.h"
#include "sim/BbtRegion.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::SimLineText;

TEST(EraseAllTimingTest, TimeoutAndProgressStepBySizeModeAndStation) {
  struct Case {
    uint64_t sizeMB;
    int ceAddressMode;
    bool eraseStation;
    int span;
    double timeoutSec;
    int stepSec;
  } cases[] = {
      {32768, 0, false, 70, 90, 3},  // factor 3 x (30, 15); 45 / 14
      {32769, 0, false, 70, 180, 6},
      {262144, 2, false, 70, 1200, 42},  // 5 x (240, 120); 600 / 14
      {262145, 2, false, 70, 2400, 85},
      {262144, 2, true, 70, 3200, 42},  // the erase station waits 3200 s whatever the size
      {1024, 2, true, 70, 3200, 5},
      {65536, 1, false, 10, 360, 90},      // factor 6; span 10: / 2
      {1048576, 4, false, 2, 3840, 1920},  // factor 4; span 2: / 1
      {1048577, 3, false, 70, 5760, 205},  // mode 3 counts as the others: factor 3
      {0, 0, false, 70, 90, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sizeMB) + " MB, mode " + std::to_string(c.ceAddressMode));
    const eraseall::Timing t = eraseall::ComputeTiming(c.sizeMB, c.ceAddressMode, c.eraseStation, c.span);
    EXPECT_EQ(t.timeoutSec, c.timeoutSec);
    EXPECT_EQ(t.stepSec, c.stepSec);
  }
}

TEST(EraseAllTimingTest, BarMovesFivePositionsPerStepWithinTheSpan) {
  CProgressPosition bar(10);
  eraseall::Progress progress(&bar, 42, 70);
  for (int second = 0; second <= 1200; ++second) progress.Advance(second);
  EXPECT_EQ(progress.Moves(), 13);
  EXPECT_EQ(bar.GetPos(), 10 + 65);

  CProgressPosition early(0);
  eraseall::Progress partial(&early, 42, 70);
  for (int second = 0; second < 42 * 3; ++second) partial.Advance(second);
  EXPECT_EQ(early.GetPos(), 10);  // two steps passed, the third not yet
  eraseall::Progress none(nullptr, 1, 2);
  for (int second = 0; second < 100; ++second) none.Advance(second);
  EXPECT_EQ(none.Moves(), 0);  // a span of 2 has no room for a move
}

class EraseAllTest : public enginetest::SimStepFixture {
 protected:
  int Count(const std::string& text) const {
    const std::string report = Report(1);
    int n = 0;
    for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++n;
    return n;
  }
  static sim::DriveFeatures Features(simtest::SimTestLine& line) {
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    return Drive(line, 1).features;
  }
};

TEST_F(EraseAllTest, OutcomesInBothWaitingForms) {
  struct Case {
    const char* name;
    const char* keys;
    uint8_t type;
    uint8_t polling;
    const char* code;     // nullptr: passes
    const char* message;  // the closing line when it passes
    int erases;
    int retryLines;
  } cases[] = {
      {"full erase", "", 0x09, 0, nullptr, "Full Erase All Block OK(09)- Total take ", 1, 0},
      {"full erase, polled", "", 0x09, 1, nullptr, "Full Erase All Block OK(09)- Total take ", 1, 0},
      {"keep RUT", "", 0x01, 0, nullptr, "Keep RUT OK(01)- Total take ", 1, 0},
      {"temporary scan", "", 0x0D, 1, nullptr, "Temp Scan OK(0d)- Total take ", 1, 0},
      {"default erase", "", 0x05, 0, nullptr, "Erase All Block OK(05)- Total take ", 1, 0},
      {"erase without the key", "", 0x21, 0, nullptr, "Erase All Block OK(21)- Total take ", 1, 0},
      {"table build", "", 0x11, 1, nullptr, "Build Bad Block Table OK(11)- Total take ", 1, 0},
      {"51 on an erase", "erase_outcome = 51\n", 0x09, 0, "F_E03", "EraseAllBlock Failed , Card State Is 0x51", 1, 0},
      {"51 on a build", "erase_outcome = 51\n", 0x11, 0, "F_E03", "Build Bad Block Table Failed , Card State Is 0x51",
       1, 0},
      {"00", "erase_outcome = 00\n", 0x09, 0, "F_E03", "EraseAllBlock Fail , Card State Is 0x00", 1, 0},
      {"FF", "erase_outcome = ff\n", 0x09, 0, "F_E03", "EraseAllBlock Fail , Card State Is 0xFF", 1, 0},
      {"never finishing", "erase_outcome = never\n", 0x09, 0, "F_E04", "EraseAllBlock Timeout", 1, 0},
      {"never finishing, polled", "erase_outcome = never\n", 0x09, 1, "F_E04", "EraseAllBlock Timeout", 1, 0},
      {"result not 0, polled: five tries", "erase_outcome = result\n", 0x05, 1, "F_E03",
       "Issue EraseAllBlock Command Failed, Mode=0x05", 5, 4},
      {"result not 0 twice, polled", "erase_outcome = result\nerase_outcome_times = 2\n", 0x05, 1, nullptr,
       "Erase All Block OK(05)- Total take ", 3, 2},
      {"command refused", "fault = vendor=0x26 times=always -> status=2\n", 0x09, 0, "F_E03",
       "Issue EraseAllBlock Command Failed, Mode=0x09", 0, 4},
      {"key refused before", "key_refused = yes\n", 0x09, 0, "I_E02",
       "Issue AP_Key Command Failed, before EraseAllBlock Command.", 0, 0},
      {"key refused after", "fault = key at=2 times=always -> status=2\n", 0x09, 0, "I_E01",
       "AP-Key Failed, after EarseAll-ISPJump.", 1, 0},
      {"card state unreadable", "fault = board=0x00 times=always -> status=2\n", 0x09, 0, "T_E07",
       "Issue Card Detect command Fail", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", c.keys));
    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).systemInfo.physicalSizeMB = 65536;
    TestFacts::Drive(*e).systemInfo.ceAddressMode = 2;  // time-out 300 s
    const uint64_t start = CMPEngine::NowMs();
    const bool ok = e->EraseAllBlock(c.type, 1, nullptr, 70, c.polling);
    EXPECT_EQ(ok, c.code == nullptr) << e->Result().code << " " << e->Result().message;
    if (c.code == nullptr) {
      EXPECT_NE(Report(1).find("[ Success ] " + std::string(c.message)), std::string::npos) << Report(1);
      EXPECT_EQ(Count("[ Fail ]"), 0);
    } else {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
      EXPECT_EQ(Count("Error Message :"), 1) << "one fail section";
    }
    EXPECT_EQ(Features(line).erases, c.erases);
    EXPECT_EQ(Count("Erase all block - Retry!!"), c.retryLines);
    EXPECT_LT(CMPEngine::NowMs() - start, 320'000u);  // bounded by the time-out
    char first[40];
    std::snprintf(first, sizeof first, "Do EraseAll Block, Type=0x%02x", c.type);
    EXPECT_TRUE(ReportHas(first, 1));
  }
}

// The build and the 0x21 erase end without the key; every other erase sets it
// again (a key refused from then on fails them).
TEST_F(EraseAllTest, KeyAfterwardsByType) {
  struct Case {
    uint8_t type;
    bool keyAfter;
  } cases[] = {{0x01, true}, {0x04, true},  {0x05, true},  {0x09, true},
               {0x0D, true}, {0x21, false}, {0x11, false}, {0x19, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    simtest::SimTestLine line(SimLineText(1, "tester", "fault = key at=2 times=always -> status=2\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_EQ(e->EraseAllBlock(c.type, 1, nullptr, 70, 0), !c.keyAfter);
  }
}

// Without skip jump an erase type jumps to the boot code before the key; a jump
// the drive refuses fails the step with the letter E.
TEST_F(EraseAllTest, JumpToTheBootCodeUnlessSkipped) {
  {
    simtest::SimTestLine line(SimLineText(1, "tester", "state = burner\n"));
    auto e = SlotEngine(line, 1);
    ASSERT_TRUE(e->EraseAllBlock(0x09, 0, nullptr, 70, 0)) << e->Result().message;
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    EXPECT_EQ(Drive(line, 1).code, sim::CodeState::BootCode);
  }
  {
    simtest::SimTestLine line(
        SimLineText(1, "tester", "state = burner\nfault = vendor=0x0F times=always -> status=2\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(e->EraseAllBlock(0x09, 0, nullptr, 70, 0));
    EXPECT_EQ(e->Result().code, "I_E05");
    EXPECT_EQ(e->Result().message, "After Erase All, Jump to Boot Code Failed !!");
    EXPECT_EQ(Count("Error Message :"), 1);
  }
}

TEST_F(EraseAllTest, EraseStationWaitsItsOwnTimeOutOnASmallDrive) {
  simtest::SimTestLine line(SimLineText(1, "tester", "erase_outcome = never\n"));
  auto e = SlotEngine(line, 1);
  e->SetStationCode(0);
  TestFacts::Drive(*e).systemInfo.physicalSizeMB = 1024;
  const uint64_t start = CMPEngine::NowMs();
  EXPECT_FALSE(e->EraseAllBlock(0x09, 1, nullptr, 70, 0));
  EXPECT_EQ(e->Result().code, "F_E04");
  const uint64_t waited = CMPEngine::NowMs() - start;
  EXPECT_GT(waited, 3'200'000u);
  EXPECT_LT(waited, 3'202'000u);
}

TEST_F(EraseAllTest, ProgressAndTotalWhileWaiting) {
  for (uint8_t polling : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(polling));
    simtest::SimTestLine line(SimLineText(1, "tester", "erase_ms = 300000\n"));
    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).systemInfo.physicalSizeMB = 262144;
    TestFacts::Drive(*e).systemInfo.ceAddressMode = 2;  // 42 s steps with a span of 70
    e->m_StartClock = 1;                                // a start from before must not count
    CProgressPosition bar(3);
    ASSERT_TRUE(e->EraseAllBlock(0x09, 1, &bar, 70, polling)) << e->Result().message;
    EXPECT_EQ(bar.GetPos(), 3 + 7 * 5);  // 300 s: 7 steps of 42 s
    EXPECT_GT(e->m_ElapsedSec, 300.0);
    EXPECT_LT(e->m_ElapsedSec, 310.0);
    EXPECT_EQ(Features(line).lastErasePolling, polling);
    if (polling) { EXPECT_GT(Count("sec. status:0xd0"), 250); }
    if (!polling) { EXPECT_EQ(Count("sec. status:"), 0); }
  }
}

// The drive is busy as long as its flash takes: rows of blocks (blocks a die over
// planes) times the waves of dies a channel erases at once, times the block time.
// Each case passes within the time-out the step gives a drive of its size, and
// the step's total follows the drive's blocks.
TEST_F(EraseAllTest, EraseTimeFollowsTheFlash) {
  struct Case {
    const char* name;
    const char* keys;
    uint8_t type;
    uint64_t busyMs;  // rows x waves x block time, rounded up
  } cases[] = {
      {"sample drive", "", 0x09, 3994},               // 2048 rows x 1 wave x 1.95 ms
      {"sample drive, table build", "", 0x11, 5991},  // 2048 x (1.95 + 0.975) ms
      {"four planes", "planes = 4\n", 0x09, 1997},    // 1024 rows
      {"four times the blocks", "blocks_per_die = 16384\n", 0x09, 15975},
      {"four times the blocks, build", "blocks_per_die = 16384\n", 0x11, 23962},
      {"8 CEs: two waves", "ce_count = 8\n", 0x09, 7988},
      {"8 CEs interleaved by 4", "ce_count = 8\nce_interleave = 4\n", 0x09, 3994},
      {"two dies a CE", "dies = 2\n", 0x09, 7988},
      {"4 channels carry 8 CEs in one wave", "ce_count = 8\nchannels = 4\n", 0x09, 3994},
      {"slower blocks", "block_erase_us = 10000\n", 0x09, 20480},
      {"a 16 TB part: 16 CEs of 4 dies, 16384 blocks", "ce_count = 16\ndies = 4\nblocks_per_die = 16384\n", 0x09,
       255591},  // 8192 rows x 16 waves
      {"fixed time", "erase_ms = 1000\n", 0x09, 1000},
  };
  double sampleSec = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", c.keys));
    auto e = SlotEngine(line, 1);
    {
      std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
      const sim::FlashGeometry& g = Drive(line, 1).geometry;
      TestFacts::Drive(*e).systemInfo.physicalSizeMB = g.PhysicalMB();
      TestFacts::Drive(*e).systemInfo.ceAddressMode = g.ceAddressMode;
    }
    ASSERT_TRUE(e->EraseAllBlock(c.type, 1, nullptr, 70, 0)) << e->Result().code << " " << e->Result().message;
    // The wait polls every 300 ms, then the key and 200 ms: at most about a second more.
    EXPECT_GE(e->m_ElapsedSec * 1000, static_cast<double>(c.busyMs));
    EXPECT_LT(e->m_ElapsedSec * 1000, static_cast<double>(c.busyMs) + 1200);
    char total[64];
    std::snprintf(total, sizeof total, "OK(%02x)- Total take %.3f sec.", c.type, e->m_ElapsedSec);
    EXPECT_NE(Report(1).find(total), std::string::npos) << Report(1);
    if (std::string(c.name) == "sample drive") sampleSec = e->m_ElapsedSec;
    if (std::string(c.name) == "four times the blocks") { EXPECT_GT(e->m_ElapsedSec, 3.5 * sampleSec); }
  }
}

// Every erase that runs leaves the flash without firmware; a table build makes the
// table anew with every bad block the drive knew (factory, burn-in, later), the
// other types keep table and record as they are.
TEST_F(EraseAllTest, WhatTheDriveKeeps) {
  struct Case {
    uint8_t type;
    bool rebuilt;
  } cases[] = {{0x01, false}, {0x09, false}, {0x11, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    simtest::SimTestLine line(SimLineText(1, "tester", "bad_blocks = list:0/7\nlater_bad_blocks = list:1/3:e\n"));
    auto e = SlotEngine(line, 1);
    long long later = -1;
    {
      std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
      sim::DriveState& d = Drive(line, 1);
      sim::EnsureBbtRegion(d);
      d.bbt.area[1] = 0x40;  // a mark the burn-in run added
      later = sim::BbtMarkIndex(d, 1, 3);
    }
    ASSERT_TRUE(e->EraseAllBlock(c.type, 1, nullptr, 70, 1));
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    const sim::DriveState& d = Drive(line, 1);
    EXPECT_FALSE(d.flashFirmwareValid);
    EXPECT_EQ(d.bbt.area[1], 0x40) << "a burn-in bad block stays bad";
    ASSERT_GE(later, 0);
    EXPECT_EQ(d.bbt.area[static_cast<size_t>(later)], 0x34) << "a later bad block stays bad";
    const long long factory = sim::BbtMarkIndex(d, 0, 7);
    ASSERT_GE(factory, 0);
    EXPECT_EQ(d.bbt.area[static_cast<size_t>(factory)], 0x80);
    const uint8_t* record = d.bbt.area.data() + static_cast<size_t>(d.bbt.recordSector) * sim::kBbtSector;
    EXPECT_EQ((record[17] & 0x10) != 0, !c.rebuilt) << "built-by-burn-in bit";
    if (c.rebuilt) {
      EXPECT_EQ(record[21] | record[22] << 8, sim::BbtTableCrc(d)) << "the record carries the new table's CRC";
    }
  }
}

// Flash that fails part-way: a die that fails its erase ends it with 51 (the
// result byte and the die in the registers); a refused erase changes nothing on
// the drive. A board completes the refused command and the step meets card state
// 51; a bridge reports the refusal and the step sends the command again, so an
// erase refused only at first goes through there.
TEST_F(EraseAllTest, FlashThatFailsPartWay) {
  struct Case {
    const char* name;
    const char* keys;
    uint8_t type;
    simtest::LineKind kind;
    const char* code;  // nullptr: passes
    const char* message;
    int erases;
    bool firmwareKept;
  } cases[] = {
      {"die 1 of CE 2 fails its erase", "dies = 2\nerase_fail_dies = 2/1\n", 0x09, simtest::LineKind::Tester, "F_E03",
       "EraseAllBlock Failed , Card State Is 0x51", 1, false},
      {"the same die under a table build", "dies = 2\nerase_fail_dies = 2/1\n", 0x11, simtest::LineKind::Bridge,
       "F_E03", "Build Bad Block Table Failed , Card State Is 0x51", 1, false},
      {"refused erase on a board", "erase_outcome = refused\n", 0x09, simtest::LineKind::Tester, "F_E03",
       "EraseAllBlock Failed , Card State Is 0x51", 0, true},
      {"refused erase on a bridge", "erase_outcome = refused\n", 0x09, simtest::LineKind::StrictBridge, "F_E03",
       "Issue EraseAllBlock Command Failed, Mode=0x09", 0, true},
      {"refused twice, then run, on a bridge", "erase_outcome = refused\nerase_outcome_times = 2\n", 0x09,
       simtest::LineKind::Bridge, nullptr, "", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, c.kind, std::string("state = production\n") + c.keys), c.kind);
    auto e = SlotEngine(line, 1);
    const bool ok = e->EraseAllBlock(c.type, 1, nullptr, 70, 0);
    EXPECT_EQ(ok, c.code == nullptr) << e->Result().code << " " << e->Result().message;
    if (c.code != nullptr) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    }
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    const sim::DriveState& d = Drive(line, 1);
    EXPECT_EQ(d.features.erases, c.erases);
    EXPECT_EQ(d.flashFirmwareValid, c.firmwareKept);
    if (std::string(c.name) == "die 1 of CE 2 fails its erase") { EXPECT_EQ(d.features.eraseResult, 1); }
  }
}

// Grown bad blocks: blocks that fail their erase, or the program check of a table
// build, are later bad with their cause in the table the host reads, counted as
// later bad by the engine; a second erase grows more and keeps the first ones,
// and the same scenario grows the same blocks.
TEST_F(EraseAllTest, GrownBadBlocksReachTheTableAndTheLaterCounts) {
  const std::string keys =
      "bad_blocks = list:0/7\nerase_fail_blocks = list:1/9,1/10,3/4000\n"
      "erase_fail_ppm = 400\nprogram_fail_ppm = 300\n";
  uint32_t firstLater = 0;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    simtest::SimTestLine line(SimLineText(1, "tester", keys));
    auto e = SlotEngine(line, 1);
    ASSERT_TRUE(e->GetSystemInfo()) << e->Result().code << " " << e->Result().message;  // the table's geometry
    ASSERT_TRUE(e->EraseAllBlock(0x11, 1, nullptr, 70, 0)) << e->Result().message;
    uint8_t header[64] = {};
    ASSERT_TRUE(e->ReadBBT(header));
    uint32_t counts[4] = {};
    e->CountBadBlockTotals(counts, e->Drive().ceCount, header);
    uint32_t grown = 0;
    uint32_t program = 0;
    {
      std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
      const sim::DriveFeatures& f = Drive(line, 1).features;
      grown = f.grownEraseFails + f.grownProgramFails;
      program = f.grownProgramFails;
    }
    // 16384 blocks at 400 and 300 per million: a handful of each, three listed.
    EXPECT_GE(grown, 6u);
    EXPECT_GT(program, 0u);
    EXPECT_EQ(counts[0], 1u) << "early";
    EXPECT_EQ(counts[1], 0u) << "burn-in";
    EXPECT_EQ(counts[2], grown) << "later";
    std::vector<uint16_t> list(CMPEngine::kBbtListEntries);
    int listed = 0;
    e->ListBadBlocksByMask(list, &listed, 1, 0, header, 0x30, 0x04);
    EXPECT_GE(listed, 2);
    EXPECT_NE(std::find(list.begin(), list.end(), 9), list.end()) << "CE 1 block 9 failed its erase";
    EXPECT_NE(std::find(list.begin(), list.end(), 10), list.end());
    if (run == 0) firstLater = counts[2];
    if (run == 1) { EXPECT_EQ(counts[2], firstLater) << "the same seed grows the same blocks"; }

    ASSERT_TRUE(e->EraseAllBlock(0x09, 1, nullptr, 70, 0)) << e->Result().message;
    ASSERT_TRUE(e->ReadBBT(header));
    uint32_t after[4] = {};
    e->CountBadBlockTotals(after, e->Drive().ceCount, header);
    EXPECT_GT(after[2], counts[2]) << "the second erase grows more and keeps the first ones";
  }
}

}  // namespace
