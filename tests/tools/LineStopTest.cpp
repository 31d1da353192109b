// Ctrl-C or SIGTERM on the line runner in the middle of a station stops it as the
// window's close stops the window's run: the slots that had settled keep their
// outcome, the others end stopped (H_S01), the drives are saved as the stop left
// them, and the runner says so and ends with 128 + the signal's number.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/TempDir.h"
#include "tools/RunnerProcess.h"

namespace {

namespace fs = std::filesystem;
using runnertest::JsonSlots;
using runnertest::ReadText;
using runnertest::RunnerResult;
using runnertest::RunRunner;
using runnertest::RunRunnerAndSignal;

// healthy-8 (the same line by name, so it goes on with the folder's drives) ten
// times faster, where slots 5 to 8 answer slowly once their station is under way:
// slots 1 to 4 end their erase long before them.
std::string SlowHalfLine(const testsupport::TempDir& dir) {
  std::string text = ReadText(fs::path(FERRO_SOURCE_DIR) / "data" / "scenarios" / "healthy-8.ini");
  const size_t seed = text.find("seed = 8");
  text.insert(seed, "time_scale = 0.1\n");
  text += "\n[slot 5-8]\nfault = family=tunnel at=20 times=always -> delay=5000\n";
  dir.write("slow-half.ini", text);
  return dir.file("slow-half.ini");
}

// Whether the progress shows slots 1 to 4 passed.
bool FirstFourPassed(const std::string& progress) {
  static const std::regex kPassed(R"(slot 0([1-4]) +\d+%  Pass)");
  std::set<std::string> passed;
  for (auto it = std::sregex_iterator(progress.begin(), progress.end(), kPassed); it != std::sregex_iterator(); ++it)
    passed.insert((*it)[1]);
  return passed.size() == 4;
}

TEST(LineRunnerStopTest, ASignalStopsTheStationAndTheDrivesAreKeptAsItLeftThem) {
  const struct {
    int signal;
    int status;
    const char* name;
  } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string folder = " --json --folder " + dir.file("tool");
    ASSERT_EQ(RunRunner("--scenario healthy-8 --station MP --virtual-time" + folder, dir).status, 0);

    bool signalled = false;
    const RunnerResult cut = RunRunnerAndSignal("--scenario " + SlowHalfLine(dir) + " --station EraseAll" + folder, dir,
                                                c.signal, FirstFourPassed, signalled);
    ASSERT_TRUE(signalled) << cut.err;
    EXPECT_EQ(cut.status, c.status) << cut.err;
    EXPECT_NE(cut.err.find(std::string("ferrodan-line: stopped by ") + c.name +
                           "; the line's drives were saved as the stop left them"),
              std::string::npos)
        << cut.err;
    EXPECT_FALSE(fs::exists(dir.file("tool/sim-line.state.unsaved")));
    const auto erased = JsonSlots(cut.out);
    ASSERT_EQ(erased.size(), 8u) << cut.out;
    for (const auto& slot : erased) {
      if (slot.slot <= 4) {
        EXPECT_EQ(slot.verdict, "pass") << slot.slot << " settled before the stop";
      } else {
        EXPECT_EQ(slot.code, "H_S01") << slot.slot << " was under way";
      }
    }

    // The next station runs on the drives as the stop left them: the four erased
    // ones have lost what MP gave them.
    const RunnerResult qc = RunRunner("--scenario healthy-8 --station QC --virtual-time" + folder, dir);
    const auto checked = JsonSlots(qc.out);
    ASSERT_EQ(checked.size(), 8u) << qc.err;
    for (const auto& slot : checked) {
      if (slot.slot <= 4) { EXPECT_EQ(slot.verdict, "fail") << slot.slot << " was erased"; }
    }
  }
}

// SIGINT while the burn-in pre-test erases, preformats, programs its firmware or
// restarts the drives into it (line-8, slowed so the signal lands under way): the
// take-back of a stopped slot runs to its end whatever the stop says, so only the
// drives the pre-test passed before the stop burn in on the rack, and the
// runner's output never says a mark stayed.
TEST(LineRunnerStopTest, ASignalDuringTheBurnInPreTestLeavesNoStoppedDriveItsFirmware) {
  testsupport::TempDir dir;
  std::string text = ReadText(fs::path(FERRO_SOURCE_DIR) / "data" / "scenarios" / "line-8.ini");
  text.insert(text.find("[defaults]"), "time_scale = 0.1\n\n");
  dir.write("slow-line.ini", text);
  const std::string folder = " --json --folder " + dir.file("tool");
  static const std::regex kUnderWay(R"(slot \d+ +[2-9]\d%)");
  bool signalled = false;
  const RunnerResult cut = RunRunnerAndSignal(
      "--scenario " + dir.file("slow-line.ini") + " --station RDT" + folder, dir, SIGINT,
      [](const std::string& progress) { return std::regex_search(progress, kUnderWay); }, signalled);
  ASSERT_TRUE(signalled) << cut.err;
  EXPECT_EQ(cut.status, 130) << cut.err;
  EXPECT_EQ(cut.out.find("NOT taken back"), std::string::npos) << cut.out;
  const auto pretested = JsonSlots(cut.out);
  ASSERT_EQ(pretested.size(), 8u) << cut.out << cut.err;
  ASSERT_TRUE(std::any_of(pretested.begin(), pretested.end(), [](const auto& s) { return s.code == "H_S01"; }))
      << "the signal came after every slot had ended:\n"
      << cut.out;

  const RunnerResult rack = RunRunner("--scenario line-8 --station BurnIn --virtual-time" + folder, dir);
  static const std::regex kRackSlot(R"re(\{"slot": (\d+), "outcome": "([a-z ]+)")re");
  std::map<int, std::string> burnt;
  for (auto it = std::sregex_iterator(rack.out.begin(), rack.out.end(), kRackSlot); it != std::sregex_iterator(); ++it)
    burnt[std::stoi((*it)[1])] = (*it)[2];
  ASSERT_EQ(burnt.size(), 8u) << rack.out << rack.err;
  for (const auto& slot : pretested) {
    SCOPED_TRACE("slot " + std::to_string(slot.slot) + " " + slot.verdict + " " + slot.code);
    if (slot.verdict == "pass") {
      EXPECT_EQ(burnt[slot.slot], "finished");
    } else {
      EXPECT_EQ(slot.code, "H_S01");
      EXPECT_NE(burnt[slot.slot], "finished");
    }
  }
}

}  // namespace
