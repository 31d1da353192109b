// End-to-end runs of the stations on a simulated line: a scratch tool folder laid
// out from the sample recipe set (as the line runner lays it out), a simulated line
// on virtual time, and one pass of the station through the real pool and workers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/ErrorCodeTable.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/ProgressTarget.h"
#include "line/LineFolder.h"
#include "platform/Clock.h"
#include "platform/ColorEditModel.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "run/MPWorker.h"
#include "run/RunState.h"
#include "run/StationPass.h"
#include "sim/BurnInLogs.h"
#include "sim/SimTestLine.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace linetest {

inline std::string RecipeFolder() { return std::string(FERRO_SOURCE_DIR) + "/data/recipes"; }

// Drives of the sample recipe's flash in `state` (boot, burner, production, burnin).
inline std::string LineText(int slots, bool u2a, const std::string& state, const std::string& extra = "") {
  return "[line]\nslots = " + std::to_string(slots) + "\nmode = " + (u2a ? "u2a" : "tester") +
         "\nseed = 5\n[defaults]\nstate = " + state +
         "\nserial = QXE2E{slot}0001\nce_count = 4\ndies = 1\nplanes = 2\nblocks_per_die = 4096\n"
         "pages_per_block = 256\npage_kb = 16\ncell = tlc\ndram_mb = 256\nflash_id = 98 3C 98 B3 76 72 08\n"
         "bad_blocks = seed:2\n" +
         extra;
}

// Drives whose burn-in run finished cleanly (both marks, result 0): their
// bad-block table and record were built by the burn-in.
inline void FinishBurnIn(simtest::SimTestLine& line) {
  for (int n = 1; n <= line.line().SlotCount(); ++n) {
    sim::BurnInPlan plan;
    plan.marks = 0x30;
    sim::DriveState& d = line.slot(n).Drive().State();
    d.burnIn = sim::BuildBurnInLogs(plan, d.geometry);
    d.burnInMarks = plan.marks;
  }
}

// Ends a loop run at the same point of every slot's work: the loop check is
// cleared once the timeline of each slot of the line is `endMs` past the line's
// start, when every slot is in its loop with its drive's test over (a loop worker
// looks at the check only between drives, so clearing it ends no test). Slots
// that get there first go on watching their sockets, each on its own timeline,
// which ages as fast as the thread spins (some virtual hours) but changes no
// outcome. Should a slot never get there (its worker ended early), the first slot
// thirty days past the start clears the check and the run counts as given up, so
// such a fault fails the test instead of hanging it.
class LoopEnd {
 public:
  LoopEnd(plat::IClock& clock, int slots, uint64_t endMs) : state_(std::make_shared<State>()) {
    state_->short_ = slots;
    for (int n = 1; n <= slots; ++n) {
      const uint64_t start = clock.TimelineNowMs(n);
      clock.SetAlarm(n, start + endMs, [state = state_] {
        if (--state->short_ == 0) state->check = false;
      });
      clock.SetAlarm(n, start + kGiveUpMs, [state = state_] {
        if (!state->check.exchange(false)) return;
        state->gaveUp = true;
      });
    }
  }
  const std::atomic<bool>* Check() const { return &state_->check; }
  bool GaveUp() const { return state_->gaveUp; }

 private:
  static constexpr uint64_t kGiveUpMs = 30ull * 24 * 3600 * 1000;
  struct State {
    std::atomic<bool> check{true};
    std::atomic<int> short_{0};  // slots short of the end
    std::atomic<bool> gaveUp{false};
  };
  std::shared_ptr<State> state_;  // the alarms hold it too
};

inline std::string Describe(const CStationPass::Outcome& slot) {
  return "slot " + std::to_string(slot.slotNo) + ": " + slot.verdict + " " + slot.code + " " + slot.message + " [" +
         slot.text + "]";
}

class LineFlowFixture : public ::testing::Test {
 protected:
  LineFlowFixture() : cwd_(dir_.path()), sysfsRoot_("FERRO_SYSFSROOT", dir_.path() + "/no-sysfs") {}

  void SetUp() override {
    savedParam_ = g_strParamIniPath.Get();
    g_strParamIniPath = kDefaultParamIniPath;
    InitErrorCodeTable();
  }
  void TearDown() override {
    g_strParamIniPath = savedParam_;
    g_ResultsFilePath = "";
    g_bU2AMode = 1;
    ClearErrorCodeTable();
    // A drive root a test set names its own folder, gone after it: the next test's
    // layout finds C: below its own folder again.
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }

  // Lays the tool folder out for `station` (a TestStation text).
  void Prepare(const std::string& station, int stationNumber, bool u2a, int slotNumber = 8) {
    line::FolderPlan plan;
    plan.recipeFolder = RecipeFolder();
    plan.toolFolder = dir_.path();
    plan.stationText = station;
    plan.station = stationNumber;
    plan.u2a = u2a;
    plan.slotNumber = slotNumber;
    // Each lays the recipe set afresh, over what a case before changed.
    plan.layRecipesAgain = true;
    std::string error;
    ASSERT_TRUE(line::PrepareToolFolder(plan, laid_, error)) << error;
    // The sample MP recipe checks the table the burn-in built and keeps it (erase
    // type 1), which suits only drives back from the burn-in rack; the lines of these
    // tests are mostly fresh from assembly, so MP skips that check here and builds
    // its own table (the erase type the flow chooses) unless a test says otherwise.
    plat::WritePrivateProfileString("04_MP", "Check_RDT_Table", "0", ".\\param.ini");
    plat::WritePrivateProfileString("04_MP", "EraseType", "", ".\\param.ini");
    g_bU2AMode = u2a ? 1 : 0;
    g_ResultsFilePath = laid_.resultsFile;
    plat::InvalidateProfileCache();
  }
  // One settings key of the working param.ini.
  void SetParam(const char* section, const char* key, const std::string& value) {
    plat::WritePrivateProfileString(section, key, value.c_str(), ".\\param.ini");
    plat::InvalidateProfileCache();
  }
  void SetTool(const char* key, const std::string& value) {
    plat::WritePrivateProfileString("General Info", key, value.c_str(), ".\\Configuration\\System\\MPToolSetting.ini");
    plat::InvalidateProfileCache();
  }

  // One pass of the prepared station on every slot of the line.
  std::vector<CStationPass::Outcome> RunPass(simtest::SimTestLine& line) {
    std::vector<PassSlot> slots;
    const bool u2a = line.line().U2AMode();
    for (int n = 1; n <= line.line().SlotCount(); ++n) slots.push_back({n, u2a ? n : line.slot(n).DriveNumber()});
    CStationPass pass(slots, laid_.logFolder);
    EXPECT_TRUE(pass.Run());
    return pass.Outcomes();
  }

  // One worker of `runMode` for slot `slotNo`, run on this thread to its end (for
  // the run modes a pass does not give, such as the 0MB check's); `station` as a
  // pass hands it (none: the worker reads the tool settings').
  CStationPass::Outcome RunWorker(simtest::SimTestLine& line, int slotNo, int runMode,
                                  std::optional<StationSetting> station = std::nullopt) {
    plat::ColorEditModel box;
    CProgressPosition progress;
    SlotOutcomeCell record;
    RunLockArray locks;
    WorkerSetup setup;
    setup.runMode = runMode;
    setup.locks = &locks;
    setup.statusBox = &box;
    setup.progress = &progress;
    setup.port = line.line().U2AMode() ? slotNo : line.slot(slotNo).DriveNumber();
    setup.slotNo = slotNo;
    setup.logFolder = laid_.logFolder;
    setup.outcome = &record;
    setup.station = station;
    (new CMPWorker(setup))->Run(0);
    CStationPass::Outcome outcome;
    if (auto kept = record.Get()) static_cast<SlotOutcome&>(outcome) = *kept;
    outcome.slotNo = slotNo;
    outcome.verdict = VerdictWord(outcome);
    return outcome;
  }

  // The text of every file under the tool folder whose name `wanted` takes, one
  // after another.
  std::string TextOfFiles(const std::function<bool(const std::string&)>& wanted) const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file() || !wanted(entry.path().filename().string())) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream read;
      read << in.rdbuf();
      text += read.str();
    }
    return text;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_;
  testsupport::ScopedEnv sysfsRoot_;
  testsupport::ScopedMessageSink messages_;
  line::FolderResult laid_;

 private:
  std::string savedParam_;
};

}  // namespace linetest
