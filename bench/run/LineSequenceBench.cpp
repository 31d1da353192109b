// The whole line sequence on the same drives, as the line runner runs it station
// after station on one folder (tools/line): EraseAll, the RDT pre-test, the
// burn-in rack (a four-hour burn-in of every drive), RDTResult, MP, QC and FQC, on
// the line-32 scenario's fresh drives in tester mode, on virtual time. Each
// station lays its folder out, starts the program's simulated line from the
// drives the station before left (the saved line state), runs the pass through
// the real pool and workers and keeps the drives again.
//
//   BM_LineSequence/<slots>   the first <slots> slots of line-32 (1 or 32)
//     counters: line_s            simulated seconds of the sequence (each
//                                 station's longest slot, and the rack's burn-in)
//               peak_rss_per_slot rise of the process's peak resident memory
//                                 over the sequence, per slot (peak reset first)
//   BM_LineSequence_Baseline/<slots>   the device commands of the same sequence,
//                      recorded as the tool sent them, sent again station by
//                      station to one fresh line of the same scenario (each slot
//                      on a thread of its own, bound to its timeline), with the
//                      burn-in rack run at its place: the simulator's work for
//                      the same commands, so ours / baseline (CPU of the process)
//                      is the sequence's cost over the simulator's alone; its
//                      peak_rss_per_slot is the simulated line's memory alone.
// Every station must pass every slot (the rack: every burn-in finished), else
// the benchmark stops with the slot's verdict and code.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/ErrorCodeTable.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "line/LineBurnIn.h"
#include "line/LineFolder.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/TransportRegistry.h"
#include "run/CommandRecorder.h"
#include "run/ProcessMemory.h"
#include "run/RunPreparation.h"
#include "run/RunState.h"
#include "run/StationPass.h"
#include "sim/LineState.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"

namespace {

namespace fs = std::filesystem;

struct Station {
  const char* text;
  int number;  // -1: the burn-in rack
};
constexpr Station kSequence[] = {{"EraseAll", kStationEraseAll},
                                 {"RDT", kStationRDT},
                                 {"BurnIn", -1},
                                 {"RDTResult", kStationRDTResult},
                                 {"MP", kStationMP},
                                 {"QC", kStationQC},
                                 {"FQC", kStationQC}};

using benchsupport::ResetPeakRss;
using benchsupport::StatusBytes;

// The line-32 scenario cut to `slots` slots, as a file the program's line loads.
bool WriteScenario(int slots, const std::string& path, sim::Scenario& scenario, std::string& error) {
  const std::string shipped = sim::FindScenarioFile("line-32");
  std::ifstream in(shipped);
  if (shipped.empty() || !in) {
    error = "no scenario line-32 (data/scenarios)";
    return false;
  }
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("slots", 0) == 0 && line.find('=') != std::string::npos) line = "slots = " + std::to_string(slots);
    text += line + "\n";
  }
  std::ofstream(path) << text;
  return sim::LoadScenarioFile(path, scenario, error);
}

// What the sequence changes in the process, put back when it ends: the current
// folder, the environment the program's line reads, the tool's globals, the clock
// and the transport.
class ProcessState {
 public:
  ProcessState() : cwd_(fs::current_path()) {
    for (const char* name : kNames) {
      const char* value = ::getenv(name);
      env_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    results_ = g_ResultsFilePath.Get();
    param_ = g_strParamIniPath.Get();
    u2a_ = g_bU2AMode;
  }
  ~ProcessState() {
    plat::SetClock(nullptr);
    std::error_code ec;
    fs::current_path(cwd_, ec);
    for (size_t i = 0; i < env_.size(); ++i) {
      if (env_[i]) ::setenv(kNames[i], env_[i]->c_str(), 1);
      else ::unsetenv(kNames[i]);
    }
    g_ResultsFilePath = results_;
    g_strParamIniPath = param_;
    g_bU2AMode = u2a_;
  }

 private:
  static constexpr const char* kNames[] = {"FERRO_TRANSPORT", "FERRO_SIMSCENARIO", "FERRO_SIMSYSFSROOT",
                                           "FERRO_SYSFSROOT"};
  fs::path cwd_;
  std::vector<std::optional<std::string>> env_;
  std::string results_, param_;
  int u2a_ = 0;
};

struct SequenceResult {
  double lineSeconds = 0;
  double peakRssBytes = 0;
  std::string failure;
};

// Runs the sequence in a fresh folder; with `recorders`, each station's commands
// are recorded in its own recorder (one a station, the rack's left empty).
SequenceResult RunSequence(int slots, std::vector<benchsupport::CommandRecorder>* recorders) {
  SequenceResult result;
  ProcessState saved;
  std::string folder = (fs::temp_directory_path() / "ferro-bench-sequence-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    result.failure = "cannot make a scratch folder";
    return result;
  }
  const std::string scenarioPath = folder + "/line.ini";
  sim::Scenario scenario;
  if (!WriteScenario(slots, scenarioPath, scenario, result.failure)) return result;
  const std::string recipes = line::FindRecipeFolder("");
  if (recipes.empty()) {
    result.failure = "no recipe set (data/recipes) found";
    return result;
  }
  const std::string sysfs = folder + "/sim-sysfs";
  ::setenv("FERRO_TRANSPORT", "sim", 1);
  ::setenv("FERRO_SIMSCENARIO", scenarioPath.c_str(), 1);
  ::setenv("FERRO_SIMSYSFSROOT", sysfs.c_str(), 1);
  ::setenv("FERRO_SYSFSROOT", sysfs.c_str(), 1);
  sim::RegisterSimTransport();

  const std::shared_ptr<plat::IDeviceTransport> before = plat::SwapTransport(nullptr);
  ResetPeakRss();
  const double rssBefore = StatusBytes("VmRSS");
  auto clock = std::make_shared<plat::VirtualClock>(1'000'000, plat::CalendarTime{2026, 12, 12, 10, 0, 0, 0, 6});
  plat::SetClock(clock);
  for (size_t s = 0; s < std::size(kSequence) && result.failure.empty(); ++s) {
    const Station& station = kSequence[s];
    line::FolderResult laid;
    if (station.number >= 0) {
      line::FolderPlan plan;
      plan.recipeFolder = recipes;
      plan.toolFolder = folder;
      plan.stationText = station.text;
      plan.station = station.number;
      plan.slotNumber = slots <= 8 ? 8 : slots <= 16 ? 16 : 32;
      if (!line::PrepareToolFolder(plan, laid, result.failure)) break;
    }
    if (::chdir(folder.c_str()) != 0) {
      result.failure = "cannot enter " + folder;
      break;
    }
    g_bU2AMode = 0;
    g_strParamIniPath = kDefaultParamIniPath;
    InitErrorCodeTable();
    if (station.number >= 0) {
      runstart::RunStart prepared;
      std::string snFile;
      if (!runstart::PrepareRunStart({}, snFile, prepared, result.failure)) break;
    }
    if (!plat::InstallConfiguredTransport() || !sim::ActiveSimLine()) {
      result.failure = "the simulated line could not be started: " + sim::SimLineError();
      break;
    }
    const std::shared_ptr<sim::SimLine> simLine = sim::ActiveSimLine();
    const double startMs = static_cast<double>(clock->NowMs());
    if (station.number < 0) {
      for (const line::RackSlot& slot : line::RunBurnInRack(*simLine, clock.get()))
        if (slot.outcome != "finished" && result.failure.empty())
          result.failure = "BurnIn slot " + std::to_string(slot.slotNo) + " " + slot.outcome;
      if (!sim::SaveLineStateFile(*simLine, sim::LineStatePath(), result.failure)) break;
      result.lineSeconds += (static_cast<double>(clock->NowMs()) - startMs) / 1000.0;
      continue;
    }
    std::shared_ptr<plat::IDeviceTransport> previous;
    if (recorders) {
      previous = plat::SwapTransport(nullptr);
      plat::SwapTransport((*recorders)[s].Wrap(previous));
    }
    g_ResultsFilePath = laid.resultsFile;
    std::vector<PassSlot> passSlots;
    for (int n = 1; n <= simLine->SlotCount(); ++n) passSlots.push_back({n, simLine->Slot(n).DriveNumber()});
    CStationPass pass(passSlots, laid.logFolder);
    pass.Run();
    if (recorders) plat::SwapTransport(previous);
    double longest = 0;
    for (const auto& outcome : pass.Outcomes()) {
      longest = std::max(longest, outcome.seconds);
      if (outcome.verdict != std::string("pass") && result.failure.empty())
        result.failure = std::string(station.text) + " slot " + std::to_string(outcome.slotNo) + " " + outcome.verdict +
                         " " + outcome.code + " " + outcome.message;
    }
    if (!pass.Refusal().empty() && result.failure.empty()) result.failure = pass.Refusal();
    result.lineSeconds += longest;
  }
  result.peakRssBytes = StatusBytes("VmHWM") - rssBefore;
  plat::SwapTransport(before);
  std::error_code ec;
  fs::remove_all(folder, ec);
  return result;
}

benchmark::Counter PerSlot(double bytes, int slots) {
  return benchmark::Counter(bytes / slots, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

void BM_LineSequence(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(0));
  SequenceResult last;
  for (auto _ : state) {
    last = RunSequence(slots, nullptr);
    if (!last.failure.empty()) {
      state.SkipWithError(last.failure.c_str());
      return;
    }
  }
  state.counters["line_s"] = last.lineSeconds;
  state.counters["peak_rss_per_slot"] = PerSlot(last.peakRssBytes, slots);
}

void BM_LineSequence_Baseline(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(0));
  std::vector<benchsupport::CommandRecorder> recorders(std::size(kSequence));
  const SequenceResult recorded = RunSequence(slots, &recorders);
  if (!recorded.failure.empty()) {
    state.SkipWithError(recorded.failure.c_str());
    return;
  }
  std::string error;
  sim::Scenario scenario;
  const std::string scenarioPath = (fs::temp_directory_path() / "ferro-bench-sequence-line.ini").string();
  if (!WriteScenario(slots, scenarioPath, scenario, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The command log of the program's line, as in the sequence.
  if (!scenario.commandLogEntries) scenario.commandLogEntries = sim::ProgramCommandLogEntries();
  double peak = 0;
  for (auto _ : state) {
    ResetPeakRss();
    const double rssBefore = StatusBytes("VmRSS");
    auto clock = std::make_shared<plat::VirtualClock>(1'000'000, plat::CalendarTime{2026, 12, 12, 10, 0, 0, 0, 6});
    plat::SetClock(clock);
    {
      auto simLine = sim::SimLine::Create(scenario, false);
      auto transport = simLine->MakeTransport();
      for (size_t s = 0; s < std::size(kSequence); ++s) {
        if (kSequence[s].number < 0) line::RunBurnInRack(*simLine, clock.get());
        else recorders[s].Replay(*transport);
      }
      peak = StatusBytes("VmHWM") - rssBefore;
    }
    plat::SetClock(nullptr);
  }
  std::error_code ec;
  fs::remove(scenarioPath, ec);
  state.counters["line_s"] = recorded.lineSeconds;
  state.counters["peak_rss_per_slot"] = PerSlot(peak, slots);
}

void SequenceArgs(benchmark::internal::Benchmark* b) {
  for (int slots : {1, 32}) b->Arg(slots);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
}

BENCHMARK(BM_LineSequence)->Apply(SequenceArgs);
BENCHMARK(BM_LineSequence_Baseline)->Apply(SequenceArgs);

}  // namespace
