// Whole-line runs on the mixed-failures scenario: every slot works through a
// flow of engine steps on a pool of worker threads, each worker bound to the
// timeline of the slot it works. The per-slot command logs, step verdicts and
// reports are the same on 1, 8, 16 and 32 threads and from run to run, and a
// wait on one slot (a 30 s disconnect, a 12 s start) never ages another.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/SimStepFixture.h"
#include "platform/Clock.h"
#include "sim/CommandLog.h"
#include "sim/SimLine.h"
#include "support/TestFacts.h"

namespace {

// What one slot did: each step's verdict, the slot's command log and its report.
struct SlotRecord {
  std::string verdicts;
  std::string log;
  std::string report;
};

std::string ReadScenario(const std::string& name) {
  std::ifstream in(std::filesystem::path(FERRO_SOURCE_DIR) / "data" / "scenarios" / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mixed line twice over: slots 17-32 carry the faults of slots 1-16.
std::string DoubledMixedLine() {
  std::string text = ReadScenario("mixed-failures.ini");
  std::string doubled;
  std::istringstream in(text);
  std::string line;
  std::string copies;
  bool inSlot = false;
  while (std::getline(in, line)) {
    if (line.rfind("slots = ", 0) == 0) line = "slots = 32";
    doubled += line + "\n";
    if (line.rfind("[slot ", 0) == 0) {
      inSlot = true;
      const int n = std::stoi(line.substr(6));
      copies += "[slot " + std::to_string(n + 16) + "]\n";
    } else if (line.rfind("[", 0) == 0) {
      inSlot = false;
    } else if (inSlot) {
      copies += line + "\n";
    }
  }
  return doubled + copies;
}

class LineDeterminismTest : public enginetest::SimStepFixture {
 protected:
  // One slot's flow: the steps a run takes before and around the download, each
  // taken whatever the ones before gave.
  void Flow(simtest::SimTestLine& line, int s, SlotRecord& record) {
    auto e = SlotEngine(line, s);
    std::ostringstream out;
    auto step = [&](const char* name, bool ok) {
      out << name << ' ' << ok << ' ' << e->Result().code << ' ' << e->Result().message << '\n';
      e->ClearError();
      TestFacts::Result(*e).message.clear();
    };
    uint8_t state = 0;
    step("key", e->SetAPKeyWithRetry(1, 300));
    step("tester", e->CheckTesterVersion(false));
    step("page", e->ReadTesterPage());
    out << "detect " << e->WaitCardDetect(5) << '\n';
    step("reset", e->m_Command->PowerResetCard(35, 0, 0, true));
    out << "ready " << e->WaitCardReady(state, 10.0) << ' ' << int(state) << '\n';
    step("current", e->CheckNormalModeCurrent(0));
    step("running", e->ChkRC(2, false, true, ""));
    step("flashid", e->CheckFlashID(false, false));
    step("sysinfo", e->GetSystemInfo());
    step("sysinfo again", e->GetSystemInfo());
    step("present", e->WaitCardPresent());
    out << "ready again " << e->WaitCardReady(state, 60.0) << ' ' << int(state) << '\n';
    step("key again", e->SetAPKeyWithRetry(1, 300));
    step("identify", e->ReadIdentifyInfo(0, false));
    step("unique id", e->ReadUniqueID(0, 0));
    step("smart", e->CheckSmartReturnStatus());
    step("dma", e->CopyCompareTestDMA(nullptr, 10));
    record.verdicts = out.str();
    std::ostringstream log;
    for (const sim::LoggedCommand& c : line.slot(s).Log().Entries()) {
      log << c.timeMs << ' ' << sim::HexBytes(c.cdb.data(), 16) << ' ' << int(c.direction) << ' ' << c.length << ' '
          << c.timeoutSeconds << ' ' << c.osError << ' ' << int(c.scsiStatus) << ' ' << c.fault << '\n';
    }
    record.log = log.str();
  }

  // Runs every slot of a fresh line on `threads` workers.
  std::vector<SlotRecord> Run(const std::string& scenario, bool u2a, int threads) {
    simtest::SimTestLine line(scenario, u2a);
    const int slots = line.line().SlotCount();
    std::vector<SlotRecord> records(static_cast<size_t>(slots));
    std::atomic<int> next{1};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (int s = next++; s <= slots; s = next++) {
          plat::TimelineScope timeline(line.slot(s).Timeline());
          Flow(line, s, records[static_cast<size_t>(s - 1)]);
        }
      });
    }
    for (auto& w : workers) w.join();
    for (int s = 1; s <= slots; ++s) {
      records[static_cast<size_t>(s - 1)].report = Report(s);
      std::filesystem::remove(ReportName(s));
    }
    return records;
  }

  static void ExpectSame(const std::vector<SlotRecord>& a, const std::vector<SlotRecord>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(what + ", slot " + std::to_string(i + 1));
      EXPECT_EQ(a[i].verdicts, b[i].verdicts);
      EXPECT_EQ(a[i].log, b[i].log);
      EXPECT_EQ(a[i].report, b[i].report);
    }
  }
};

TEST_F(LineDeterminismTest, MixedLineGivesTheSameSlotsOnAnyNumberOfThreads) {
  const std::string mixed = ReadScenario("mixed-failures.ini");
  for (bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "U2A" : "tester");
    const std::vector<SlotRecord> single = Run(mixed, u2a, 1);
    for (int threads : {8, 32}) ExpectSame(single, Run(mixed, u2a, threads), std::to_string(threads) + " threads");
    const int runs = u2a ? 2 : 5;
    for (int run = 0; run < runs; ++run)
      ExpectSame(single, Run(mixed, u2a, 16), "one thread per slot, run " + std::to_string(run + 1));

    // The faulty slots fail where they should, and the healthy ones pass all the way.
    EXPECT_NE(single[0].verdicts.find("dma 1"), std::string::npos) << single[0].verdicts;
    EXPECT_NE(single[10].log.find("disconnect=30000"), std::string::npos);
  }
}

TEST_F(LineDeterminismTest, ThirtyTwoSlotLineOnOneAndOnThirtyTwoThreads) {
  const std::string doubled = DoubledMixedLine();
  const std::vector<SlotRecord> single = Run(doubled, false, 1);
  ExpectSame(single, Run(doubled, false, 32), "32 threads");
  // Slots 17-32 repeat slots 1-16: the same verdicts, with their own serial numbers.
  for (int s = 1; s <= 16; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    EXPECT_EQ(single[static_cast<size_t>(s - 1)].verdicts, single[static_cast<size_t>(s + 15)].verdicts);
  }
}

// A long wait on one slot leaves the others' time alone: a worker's 900 s time-out
// and a 30 s disconnect age only their own slots.
TEST(SlotTimelineTest, AWaitOnOneSlotNeverAgesAnother) {
  simtest::SimTestLine line("[line]\nslots = 3\n[slot 2]\nfault = ata=0xEC -> timeout\n");
  const uint64_t start = line.clock().NowMs();
  std::thread worker([&] {
    plat::TimelineScope timeline(line.slot(2).Timeline());
    CDriveCommand cmd(line.slot(2).DriveNumber(), line.Mode());
    std::vector<uint8_t> id(512);
    EXPECT_FALSE(cmd.Identify(id.data()));
  });
  worker.join();
  EXPECT_GE(plat::Clock().TimelineNowMs(line.slot(2).Timeline()) - start, 900'000u);
  EXPECT_LT(plat::Clock().TimelineNowMs(line.slot(1).Timeline()) - start, 1'000u);
  EXPECT_LT(line.clock().NowMs() - start, 1'000u) << "the common timeline did not move";
  // A command from the common timeline meets the slot's time.
  CDriveCommand cmd(line.slot(2).DriveNumber(), line.Mode());
  std::vector<uint8_t> id(512);
  EXPECT_TRUE(cmd.Identify(id.data()));
  EXPECT_GE(line.clock().NowMs() - start, 900'000u);
}

}  // namespace
