// The line sequence through the real kernel: the drives of line-8 (fresh from
// assembly) go through every station of its "+"-joined outcome rows, each
// station over SG_IO on the gadget server's USB devices, in both modes, and
// every slot's verdict and code after every station must be the in-process
// simulated line's for the same scenario and sequence (and the row's after the
// last). Between stations the server is stopped and its drives saved to the
// tool folder, as a run of the simulated line saves them; the burn-in rack runs
// on those saved drives (on virtual time) as it does between the runner's
// stations, and the next station's server starts from them.
//
// The scenario runs with its durations a tenth as long (time_scale), on both
// sides alike, so that the guest's real clock is not spent on drive waits. It
// is long all the same (every command crosses the virtual USB controller), so
// the ordinary gadget run leaves it out and it has a ctest of its own.
//
//   bash scripts/kernel-test.sh --layout gadget --filter '*KernelGadgetSequence.*' --timeout 14400
// (one mode: --filter '*KernelGadgetSequence.*/u2a').
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/GadgetRig.h"
#include "kernel/RigGuest.h"

namespace {

namespace fs = std::filesystem;
using namespace gadgetrig;

constexpr const char* kRunner = FERRO_TEST_LINE_RUNNER;
constexpr int kSlots = 8;

// One "+"-joined outcome row of a scenario file:
// ";= <station>+<station>... <mode> <verdict of every other slot> <slot>:<verdict>:<code> ..."
struct SequenceRow {
  std::vector<std::string> stations;
  std::string mode;
  std::string others;                // "verdict code" of the slots not named
  std::map<int, std::string> named;  // "verdict code" by slot
};

// gtest names a row by its mode.
void PrintTo(const SequenceRow& row, std::ostream* out) { *out << row.mode; }

std::vector<SequenceRow> SequenceRows(const std::string& file) {
  std::vector<SequenceRow> rows;
  std::istringstream lines(ReadFile(file));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(";=", 0) != 0 || line.find('+') == std::string::npos) continue;
    std::istringstream words(line.substr(2));
    std::string sequence, verdict;
    SequenceRow row;
    if (!(words >> sequence >> row.mode >> verdict)) continue;
    std::istringstream stations(sequence);
    for (std::string station; std::getline(stations, station, '+');) row.stations.push_back(station);
    row.others = verdict + " " + (verdict == "pass" ? "0_00" : "");
    for (std::string slot; words >> slot;) {
      const size_t first = slot.find(':'), second = slot.find(':', first + 1);
      if (second == std::string::npos) continue;
      row.named[std::stoi(slot.substr(0, first))] =
          slot.substr(first + 1, second - first - 1) + " " + slot.substr(second + 1);
    }
    rows.push_back(row);
  }
  return rows;
}

// The burn-in rack on the folder's saved drives; true when every burn-in ended.
bool RunRack(const std::string& folder, const std::string& scenario, const std::string& mode) {
  return rig::Shell("timeout -s KILL 300 " + std::string(kRunner) + " --scenario " + scenario +
                    " --station BurnIn --mode " + mode + " --virtual-time --folder " + folder + " >" + folder +
                    ".rack 2>&1") == 0;
}

std::vector<SequenceRow> ShippedRows() {
  return SequenceRows(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/line-8.ini");
}

std::string RowName(const testing::TestParamInfo<SequenceRow>& info) { return info.param.mode; }

class KernelGadgetSequence : public testing::TestWithParam<SequenceRow> {};

// One mode a case, so that each can run in a guest of its own.
TEST_P(KernelGadgetSequence, TheLineSequenceAsOnTheSimulatedLine) {
  RIG_REQUIRE_GUEST();
  if (!GadgetLayout()) GTEST_SKIP() << "runs in the rig's gadget layout (--layout gadget)";
  const SequenceRow& row = GetParam();
  fs::create_directories("/tmp/sequence");
  const std::string scenario =
      ScaledCopy(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/line-8.ini", "/tmp/sequence/line-8.ini", "0.1");
  const std::string kernelFolder = "/tmp/sequence/" + row.mode + "-sg";
  const std::string simFolder = "/tmp/sequence/" + row.mode + "-sim";
  fs::remove_all(kernelFolder);
  fs::remove_all(simFolder);
  ASSERT_TRUE(PrepareSgFolder(kernelFolder, scenario, row.stations.front(), row.mode));
  const std::string state = kernelFolder + "/sim-line.state";

  for (size_t n = 0; n < row.stations.size(); ++n) {
    const std::string& station = row.stations[n];
    SCOPED_TRACE(station);
    if (station == "BurnIn") {
      ASSERT_TRUE(RunRack(simFolder, scenario, row.mode)) << ReadFile(simFolder + ".rack");
      ASSERT_TRUE(RunRack(kernelFolder, scenario, row.mode)) << ReadFile(kernelFolder + ".rack");
      continue;
    }
    const Outcomes simulated = SlotOutcomes(RunStation(simFolder, scenario, station, row.mode, "--virtual-time"));
    Outcomes kernel;
    std::string serverLog;
    {
      GadgetServer server(scenario, row.mode, kSlots, state);
      ASSERT_TRUE(server.WaitForDisks(kSlots)) << server.Log();
      kernel = SlotOutcomes(RunStation(kernelFolder, scenario, station, row.mode, "--transport sg", 3600));
      server.Stop();
      serverLog = server.Log();
    }
    ASSERT_TRUE(fs::exists(state)) << "the server keeps the drives for the next station\n" << serverLog;

    ASSERT_EQ(simulated.size(), static_cast<size_t>(kSlots)) << Describe(simulated);
    EXPECT_EQ(kernel, simulated) << "over the kernel:" << Describe(kernel) << "\nsimulated:" << Describe(simulated)
                                 << "\n"
                                 << ReadFile(kernelFolder + ".progress").substr(0, 4000) << serverLog;
    const bool last = n + 1 == row.stations.size();
    for (const auto& [slot, outcome] : simulated) {
      const auto named = row.named.find(slot);
      // Every station before the last passes every slot; the last ends as the row says.
      const std::string want = !last ? "pass 0_00" : named != row.named.end() ? named->second : row.others;
      EXPECT_EQ(outcome, want) << "slot " << slot;
    }
    if (::testing::Test::HasFailure()) return;  // the next station would only repeat it
  }
}

INSTANTIATE_TEST_SUITE_P(LineEight, KernelGadgetSequence, testing::ValuesIn(ShippedRows()), RowName);

}  // namespace
