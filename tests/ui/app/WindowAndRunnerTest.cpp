// One scenario run through the window (Scan, then Start, offscreen) and through
// the line runner: both prepare the run the same way, so every slot ends with the
// same verdict and code. A difference means the window makes a check the runner
// does not (or the other way round).
#include <gtest/gtest.h>

// The line's headers come before Qt's, whose "slots" keyword they would meet.
#include "run/LineFlowFixture.h"
#include "run/RunState.h"
#include "tools/RunnerProcess.h"
// clang-format off
#include <QPushButton>
#include <QTest>
// clang-format on
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "MainPageOpen.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/Paths.h"
#include "ui/controls/CImageButton.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"

namespace {

using mainpage::CPropertyPage_QXMP;

constexpr int kRunWaitMs = 600000;  // a bound, not a measure: the run ends long before

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowAndRunnerTest : public linetest::LineFlowFixture {
 protected:
  WindowAndRunnerTest() { plat::SetDeviceChangeSource(events_); }
  ~WindowAndRunnerTest() override {
    plat::SetDeviceChangeSource(nullptr);
    mainpage::g_SlotPort.Clear();
    g_bStopAll = 0;
  }

  // slot -> "verdict code" of the window's run.
  std::map<int, std::string> RunWindow(const std::string& scenarioFile, bool u2a, int slotCount) {
    Prepare("MP", kStationMP, u2a, slotCount);
    // Both lines come back from the burn-in: MP checks the burn-in's table, as the
    // sample recipe the runner reads says.
    SetParam("04_MP", "Check_RDT_Table", "1");
    plat::SetDriveRoot('C', dir_.file("drive_c"));
    plat::InvalidateProfileCache();
    simtest::SimTestLine line(ReadText(scenarioFile), u2a);
    CPropertyPage_QXMP page;
    page.Slots().SetEnumerate([&] { line.RefillMapping(); });
    apptest::OpenMainPage(page, 1366);
    QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
    QTest::mouseClick(page.StartButton(), Qt::LeftButton);
    std::map<int, std::string> ends;
    if (!page.RunActive()) {
      ADD_FAILURE() << "the run did not start: " << (messages_->Shown().empty() ? "" : messages_->Shown().front().text);
      return ends;
    }
    if (!QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs)) {
      ADD_FAILURE() << "the run did not end";
      return ends;
    }
    for (const auto& slot : page.Run().LastPassOutcomes()) ends[slot.slotNo] = slot.verdict + " " + slot.code;
    return ends;
  }

  std::map<int, std::string> RunRunner(const std::string& scenario, bool u2a, const std::string& folder) {
    const runnertest::RunnerResult r =
        runnertest::RunRunner("--scenario " + scenario + " --station MP --mode " + (u2a ? "u2a" : "tester") +
                                  " --virtual-time --json --folder " + runnerDir_.file(folder),
                              runnerDir_);
    EXPECT_NE(r.status, 2) << r.err;
    std::map<int, std::string> ends;
    for (const auto& slot : runnertest::JsonSlots(r.out)) ends[slot.slot] = slot.verdict + " " + slot.code;
    return ends;
  }

  testsupport::TempDir runnerDir_;
  std::shared_ptr<plat::InjectedDeviceChangeSource> events_ = std::make_shared<plat::InjectedDeviceChangeSource>();
};

// The mixed line at MP, and a line whose second drive carries a foreign flash on
// every CE, which only the operator's Flash ID mask tells apart (without it the
// runner compared under an empty mask and failed the drive later, on its maker
// code). The window's Scan does not find a board that does not answer its page
// (the mixed line's slots 10 and 13 on tester boards): the window leaves those
// sockets out, the runner, which has no Scan, runs them and fails them.
TEST_F(WindowAndRunnerTest, EverySlotEndsTheSameInTheWindowAndTheRunner) {
  runnerDir_.write("foreign-flash.ini",
                   "[line]\nname = foreign-flash\nslots = 2\nmode = auto\nseed = 2\n[defaults]\n"
                   "state = burnin\nburnin = finished\nserial = QXF{slot}0001\nce_count = 4\ndies = 1\n"
                   "planes = 2\nblocks_per_die = 4096\npages_per_block = 256\npage_kb = 16\ncell = tlc\n"
                   "dram_mb = 256\nflash_id = 98 3C 98 B3 76 72 08\n[slot 2]\nflash_id = AD DE 14 A7 42 4A 00\n");
  const struct {
    std::string file;
    int slotNumber;
    std::set<int> notScannedOnBoards;
  } cases[] = {
      {std::string(FERRO_SOURCE_DIR) + "/data/scenarios/mixed-failures.ini", 16, {10, 13}},
      {runnerDir_.file("foreign-flash.ini"), 8, {}},
  };
  int run = 0;
  for (const auto& c : cases) {
    for (const bool u2a : {false, true}) {
      SCOPED_TRACE(c.file + (u2a ? " u2a" : " tester"));
      const std::map<int, std::string> runner = RunRunner(c.file, u2a, "run" + std::to_string(++run));
      const std::map<int, std::string> window = RunWindow(c.file, u2a, c.slotNumber);
      ASSERT_FALSE(runner.empty());
      std::set<int> notRun;
      for (const auto& [slot, end] : runner) {
        const auto seen = window.find(slot);
        if (seen == window.end()) {
          notRun.insert(slot);
          continue;
        }
        EXPECT_EQ(seen->second, end) << "slot " << slot;
      }
      EXPECT_EQ(notRun, u2a ? std::set<int>{} : c.notScannedOnBoards);
      if (c.slotNumber == 8) { EXPECT_EQ(runner.at(2), "fail I_D09"); }
    }
  }
}

}  // namespace
