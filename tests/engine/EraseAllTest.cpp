// Erase all and bad-block table build: the time-out and progress table (size x CE
// address mode x erase station), and the step on simulated drives with every
// outcome in both waiting forms, the retries, the key afterwards by type, one
// fail section per failure, and what the drive keeps of its table.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "engine/EraseAllTiming.h"
#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "sim/SimTestLine.h"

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
      {32768, 0, false, 70, 90, 3},        // factor 3 x (30, 15); 45 / 14
      {32769, 0, false, 70, 180, 6},
      {262144, 2, false, 70, 1200, 42},    // 5 x (240, 120); 600 / 14
      {262145, 2, false, 70, 2400, 85},
      {262144, 2, true, 70, 3200, 42},     // the erase station waits 3200 s whatever the size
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
      {"51 on a build", "erase_outcome = 51\n", 0x11, 0, "F_E03",
       "Build Bad Block Table Failed , Card State Is 0x51", 1, 0},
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
    e->m_SystemInfo.physicalSizeMB = 65536;
    e->m_SystemInfo.ceAddressMode = 2;  // time-out 300 s
    const uint64_t start = CMPEngine::NowMs();
    const bool ok = e->EraseAllBlock(c.type, 1, nullptr, 70, c.polling);
    EXPECT_EQ(ok, c.code == nullptr) << e->m_ErrorCode << " " << e->m_ErrorMessage;
    if (c.code == nullptr) {
      EXPECT_NE(Report(1).find("[ Success ] " + std::string(c.message)), std::string::npos) << Report(1);
      EXPECT_EQ(Count("[ Fail ]"), 0);
    } else {
      EXPECT_EQ(e->m_ErrorCode, c.code);
      EXPECT_EQ(e->m_ErrorMessage, c.message);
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
  } cases[] = {{0x01, true}, {0x04, true}, {0x05, true}, {0x09, true}, {0x0D, true},
               {0x21, false}, {0x11, false}, {0x19, false}};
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
    ASSERT_TRUE(e->EraseAllBlock(0x09, 0, nullptr, 70, 0)) << e->m_ErrorMessage;
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    EXPECT_EQ(Drive(line, 1).code, sim::CodeState::BootCode);
  }
  {
    simtest::SimTestLine line(
        SimLineText(1, "tester", "state = burner\nfault = vendor=0x0F times=always -> status=2\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(e->EraseAllBlock(0x09, 0, nullptr, 70, 0));
    EXPECT_EQ(e->m_ErrorCode, "I_E05");
    EXPECT_EQ(e->m_ErrorMessage, "After Erase All, Jump to Boot Code Failed !!");
    EXPECT_EQ(Count("Error Message :"), 1);
  }
}

TEST_F(EraseAllTest, EraseStationWaitsItsOwnTimeOutOnASmallDrive) {
  simtest::SimTestLine line(SimLineText(1, "tester", "erase_outcome = never\n"));
  auto e = SlotEngine(line, 1);
  e->m_StationCode = 0;
  e->m_SystemInfo.physicalSizeMB = 1024;
  const uint64_t start = CMPEngine::NowMs();
  EXPECT_FALSE(e->EraseAllBlock(0x09, 1, nullptr, 70, 0));
  EXPECT_EQ(e->m_ErrorCode, "F_E04");
  const uint64_t waited = CMPEngine::NowMs() - start;
  EXPECT_GT(waited, 3'200'000u);
  EXPECT_LT(waited, 3'202'000u);
}

TEST_F(EraseAllTest, ProgressAndTotalWhileWaiting) {
  for (uint8_t polling : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(polling));
    simtest::SimTestLine line(SimLineText(1, "tester", "erase_ms = 300000\n"));
    auto e = SlotEngine(line, 1);
    e->m_SystemInfo.physicalSizeMB = 262144;
    e->m_SystemInfo.ceAddressMode = 2;  // 42 s steps with a span of 70
    e->m_StartClock = 1;                // a start from before must not count
    CProgressPosition bar(3);
    ASSERT_TRUE(e->EraseAllBlock(0x09, 1, &bar, 70, polling)) << e->m_ErrorMessage;
    EXPECT_EQ(bar.GetPos(), 3 + 7 * 5);  // 300 s: 7 steps of 42 s
    EXPECT_GT(e->m_ElapsedSec, 300.0);
    EXPECT_LT(e->m_ElapsedSec, 310.0);
    EXPECT_EQ(Features(line).lastErasePolling, polling);
    if (polling) {
      EXPECT_GT(Count("sec. status:0xd0"), 250);
    }
    if (!polling) {
      EXPECT_EQ(Count("sec. status:"), 0);
    }
  }
}

// Every erase leaves the flash without firmware; a table build makes the table
// anew from the factory bad blocks, the other types keep table and record.
TEST_F(EraseAllTest, WhatTheDriveKeeps) {
  struct Case {
    uint8_t type;
    bool rebuilt;
  } cases[] = {{0x01, false}, {0x09, false}, {0x11, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    simtest::SimTestLine line(SimLineText(1, "tester", "bad_blocks = list:0/7\n"));
    auto e = SlotEngine(line, 1);
    {
      std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
      sim::DriveState& d = Drive(line, 1);
      sim::EnsureBbtRegion(d);
      d.bbt.area[1] = 0x40;  // a mark the burn-in run added
    }
    ASSERT_TRUE(e->EraseAllBlock(c.type, 1, nullptr, 70, 1));
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    const sim::DriveState& d = Drive(line, 1);
    EXPECT_FALSE(d.flashFirmwareValid);
    EXPECT_EQ(d.bbt.area[1], c.rebuilt ? 0x00 : 0x40);
    const long long factory = sim::BbtMarkIndex(d, 0, 7);
    ASSERT_GE(factory, 0);
    EXPECT_EQ(d.bbt.area[static_cast<size_t>(factory)], 0x80);
    const uint8_t* record = d.bbt.area.data() + static_cast<size_t>(d.bbt.recordSector) * sim::kBbtSector;
    EXPECT_EQ((record[17] & 0x10) != 0, !c.rebuilt) << "built-by-burn-in bit";
  }
}

}  // namespace
