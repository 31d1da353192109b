// The MP station on a simulated line: one pass of 1, 8 or 32 slots through the real
// pool and workers, on virtual time (so every wait of the tool and every device
// duration costs no wall time), from a scratch tool folder laid out from the
// sample recipe set.
//
//   BM_MpPass/<slots>/<latency>   latency 0: commands take no simulated time;
//                                 1: the scenario's realistic durations (2 ms a
//                                 command, starts, jumps, busy times)
//   counters: line_s   simulated seconds the pass took (the longest slot): the
//                      wall time a line with these device durations would take
//             commands device commands of the pass
//   BM_MpPass_Baseline/<slots>/<latency>   the same device commands, with the same
//                      bytes out and buffers of the same sizes in, sent straight
//                      to a fresh line through the transport, one thread per slot
//                      on the slot's timeline as the pool sends them, with no tool
//                      around them: ours / baseline (CPU of the process) is the
//                      tool's own cost per pass over the simulator's
//   BM_MpPassHeap/<slots>/<latency>   one pass (after one untimed pass) with the
//                      heap split between the tool and the simulated line
//                      (HeapSides.h); all per slot:
//             heap_per_slot      heap in use (all malloc arenas, mallinfo2) just
//                      before the pass ends, less what was in use before the line
//                      was built: the simulated drives and the pass's slots together
//             sim_heap_per_slot  of that, the blocks the simulated line holds (its
//                      drives' sector stores, firmware copies, tables, command logs)
//             sim_store_per_slot of that, the data bytes the drives' two sector
//                      stores hold (user area patterns, DRAM chunks)
//             tool_heap_per_slot heap_per_slot less sim_heap_per_slot: what the
//                      tool still holds at the pass's end
//             tool_peak_per_slot the most the tool held at once during the pass
//                      (counted by the hook: operator new only)
//             peak_rss_per_slot  rise of the process's peak resident memory over
//                      the pass (peak reset before it); memory freed by an earlier
//                      pass and reused does not show, so it can read low
//             process_peak_per_slot  the process's whole peak resident memory
//                      during the pass over the slots: what the line runner's
//                      maximum resident set a slot is (program, libraries, line);
//                      only in a process of its own (a filter naming one
//                      benchmark), as memory earlier benchmarks freed stays with
//                      the process
//   BM_MpPassHeapOnTheRealClock/<slots>/1   the same on the real clock (8 and 32
//                      slots, tester mode); BM_MpPassHeap/<slots>/1 is its baseline
//   BM_MpPassOnTheRealClock/<slots>/1   the pass with realistic durations on the
//                      real clock: every wait of the tool and every device duration
//             device_s the simulated seconds of the same whole pass on virtual time,
//                      from Start until the last slot's worker ended (the workers
//                      posted 100 ms apart, each slot's start pause of 3 s, its
//                      test, its logs): what the pass would take if no wait ran late
//             wall_over_device  the real pass's wall time, taken the same way, over
//                      device_s
//             test_device_s  the longest slot's test time on virtual time (line_s:
//                      the time the slot's outcome records, without the start pause)
//             test_wall_over_device  the same slot time of the real pass over it
//   BM_MpPassOnTheRealClock_Baseline/<slots>/1   the same pass on virtual time:
//                      ours / baseline (CPU of the process) is what waiting on the
//                      real clock costs in CPU over the pass's own work
//   BM_MpShift/<slots>/<clock>/<passes>   a shift in one process, as the window
//                      runs it: `passes` passes one after another, each on a line
//                      built afresh (clock 0: virtual time, 1: the real clock), with
//                      realistic durations on virtual time and none on the real clock
//                      (so that the real clock's passes take the tool's own waits,
//                      seconds and not a minute); each pass's CPU of the process, the
//                      heap in use and the threads after it are printed, and the
//                      counters hold the means of the first ten and the last ten:
//             cpu_first_ms, cpu_last_ms, cpu_last_over_first   CPU per pass
//             heap_first, heap_last   heap in use after a pass (mallinfo2)
//             rss_first, rss_last     resident memory after a pass
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/ErrorCodeTable.h"
#include "device/Globals.h"
#include "line/LineFolder.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Transport.h"
#include "platform/TransportRegistry.h"
#include "run/CommandRecorder.h"
#include "run/HeapSides.h"
#include "run/ProcessMemory.h"
#include "run/RunPreparation.h"
#include "run/RunState.h"
#include "run/StationPass.h"
#include "sim/DriveState.h"
#include "sim/Scenario.h"
#include "sim/SimDrive.h"
#include "sim/SimLine.h"
#include "support/BenchToolFolder.h"

namespace {

// The process is set up once: a scratch tool folder for the MP station, made the
// current and the program folder.
struct BenchFolder {
  std::string logFolder;
  bool ready = false;
  BenchFolder() {
    std::string folder, recipeFolder;
    line::FolderResult laid;
    if (!benchsupport::LayOutToolFolder("ferro-bench-line", "MP", 3, 32, folder, laid, recipeFolder)) return;
    g_bU2AMode = 0;
    g_strParamIniPath = kDefaultParamIniPath;
    // The sample MP recipe checks the table the burn-in built; these drives are
    // fresh from assembly and have none.
    plat::WritePrivateProfileString("04_MP", "Check_RDT_Table", "0", ".\\param.ini");
    g_ResultsFilePath = laid.resultsFile;
    InitErrorCodeTable();
    logFolder = laid.logFolder;
    ready = true;
  }
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

// Fresh drives on the boot code with the flash of the sample recipe.
sim::Scenario LineScenario(int slots, bool latency) {
  const std::string text = "[line]\nslots = " + std::to_string(slots) +
                           "\nmode = tester\nseed = 7\n"
                           "[defaults]\nstate = boot\nserial = QXBENCH{slot}0001\nce_count = 4\ndies = 1\n"
                           "planes = 2\nblocks_per_die = 4096\npages_per_block = 256\npage_kb = 16\ncell = tlc\n"
                           "dram_mb = 256\nflash_id = 98 3C 98 B3 76 72 08\nbad_blocks = seed:2\n";
  sim::Scenario scenario;
  std::string error;
  sim::ParseScenario(text, scenario, error);
  scenario.commandMs = latency ? 2 : 0;
  scenario.timeScale = latency ? 1.0 : 0.001;
  return scenario;
}

// Heap bytes in use over all arenas.
double HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

using benchsupport::ResetPeakRss;
using benchsupport::StatusBytes;

struct PassResult {
  double lineSeconds = 0;
  // The whole pass on the clock it ran on: from Start until the last slot's
  // timeline ended (on the real clock, the pass's wall time).
  double passSeconds = 0;
  size_t commands = 0;
  double heapBytes = 0;               // in use at the end of the pass, over what was before
  double peakRssBytes = 0;            // rise of the peak over the pass
  double processPeakBytes = 0;        // the process's whole peak during the pass
  benchsupport::HeapSideBytes sides;  // counted when the pass splits the heap
  double simStoreBytes = 0;           // data the drives' sector stores hold
  std::string failure;                // the first slot that did not pass, with its code
};

// splitHeap: the line is built and reached through the heap hook's simulator side
// (HeapSides.h), and the pass counts both sides.
// recorder: every command the tool sends is recorded there.
PassResult RunPass(int slots, bool latency, bool splitHeap = false, benchsupport::CommandRecorder* recorder = nullptr,
                   bool realClock = false) {
  PassResult result;
  // Each pass starts as the window's Start starts a run: its checks, the serial
  // counter from the start serial, the last run's block-info files cleared (a
  // pass that skipped it appended to the files of every pass before it, read
  // them whole at each record, and cost more with every pass).
  runstart::RunStart start;
  std::string snFile, refusal;
  if (!runstart::PrepareRunStart({}, snFile, start, refusal)) {
    result.failure = "the run cannot start: " + refusal;
    return result;
  }
  const double heapBefore = HeapInUse();
  ResetPeakRss();
  const double rssBefore = StatusBytes("VmRSS");
  if (splitHeap) benchsupport::StartCounting();
  plat::SetClock(realClock ? nullptr : std::make_shared<plat::VirtualClock>());
  std::shared_ptr<sim::SimLine> simLine;
  std::shared_ptr<plat::IDeviceTransport> transport;
  {
    std::optional<benchsupport::SimSideScope> simSide;
    if (splitHeap) simSide.emplace();
    simLine = sim::SimLine::Create(LineScenario(slots, latency), false);
    transport = simLine->MakeTransport();
  }
  if (splitHeap) transport = benchsupport::SideCountingTransport(std::move(transport));
  if (recorder) transport = recorder->Wrap(std::move(transport));
  auto previous = plat::SwapTransport(transport);
  std::vector<PassSlot> passSlots;
  for (int n = 1; n <= slots; ++n) passSlots.push_back({n, simLine->Slot(n).DriveNumber()});
  CStationPass pass(passSlots, Folder().logFolder);
  const uint64_t passStartMs = plat::NowMs();
  pass.Run();
  uint64_t passEndMs = plat::NowMs();
  for (int n = 1; n <= slots; ++n) passEndMs = std::max(passEndMs, plat::Clock().TimelineNowMs(n));
  result.passSeconds = static_cast<double>(passEndMs - passStartMs) / 1000.0;
  result.heapBytes = HeapInUse() - heapBefore;
  result.processPeakBytes = StatusBytes("VmHWM");
  result.peakRssBytes = result.processPeakBytes - rssBefore;
  if (splitHeap) {
    result.sides = benchsupport::CountedNow();
    benchsupport::StopCounting();
    for (int n = 1; n <= slots; ++n) {
      const sim::DriveState& drive = simLine->Slot(n).Drive().State();
      result.simStoreBytes += static_cast<double>(drive.userData.HeldBytes() + drive.dram.HeldBytes());
    }
  }
  for (const auto& outcome : pass.Outcomes()) {
    result.lineSeconds = std::max(result.lineSeconds, outcome.seconds);
    if (outcome.verdict != std::string("pass") && result.failure.empty())
      result.failure =
          "slot " + std::to_string(outcome.slotNo) + " " + outcome.verdict + " " + outcome.code + " " + outcome.message;
  }
  for (int n = 1; n <= slots; ++n) result.commands += simLine->Slot(n).Log().Size();
  plat::SwapTransport(previous);
  plat::SetClock(nullptr);
  {
    std::optional<benchsupport::SimSideScope> simSide;  // the line is freed on the simulator's side
    if (splitHeap) simSide.emplace();
    // Every worker has ended: the pass's transport, and with it its line, goes
    // now, not at the process's end (each pass builds a line of its own).
    plat::ReleaseSwappedOutTransports();
    transport.reset();
    simLine.reset();
  }
  return result;
}

// Runs the pass of state.range(0) slots (range(1): with latency) on virtual
// time once per iteration; false, with the benchmark stopped, when there is no
// recipe set or a slot did not pass.
bool RunPassesOnVirtualTime(benchmark::State& state, PassResult& last) {
  if (!Folder().ready) {
    state.SkipWithError("no recipe set (data/recipes) found");
    return false;
  }
  const int slots = static_cast<int>(state.range(0));
  const bool latency = state.range(1) != 0;
  for (auto _ : state) {
    last = RunPass(slots, latency);
    if (!last.failure.empty()) {
      state.SkipWithError(last.failure.c_str());
      return false;
    }
  }
  return true;
}

void BM_MpPass(benchmark::State& state) {
  PassResult last;
  if (!RunPassesOnVirtualTime(state, last)) return;
  state.counters["line_s"] = last.lineSeconds;
  state.counters["commands"] = static_cast<double>(last.commands);
}

benchmark::Counter BytesPerSlot(double bytes, int slots) {
  return benchmark::Counter(bytes / slots, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

void MpPassHeap(benchmark::State& state, bool realClock) {
  if (!Folder().ready) {
    state.SkipWithError("no recipe set (data/recipes) found");
    return;
  }
  const int slots = static_cast<int>(state.range(0));
  const bool latency = state.range(1) != 0;
  RunPass(slots, latency);  // the tool's one-time caches are made before the counted pass
  PassResult last;
  for (auto _ : state) {
    last = RunPass(slots, latency, true, nullptr, realClock);
    if (!last.failure.empty()) {
      state.SkipWithError(last.failure.c_str());
      return;
    }
  }
  // The hook's own heads are in the mallinfo2 figure; they are taken off.
  const double heap = last.heapBytes - last.sides.heads;
  state.counters["heap_per_slot"] = BytesPerSlot(heap, slots);
  state.counters["sim_heap_per_slot"] = BytesPerSlot(last.sides.sim, slots);
  state.counters["sim_store_per_slot"] = BytesPerSlot(last.simStoreBytes, slots);
  state.counters["tool_heap_per_slot"] = BytesPerSlot(heap - last.sides.sim, slots);
  state.counters["tool_peak_per_slot"] = BytesPerSlot(last.sides.toolPeak, slots);
  state.counters["peak_rss_per_slot"] = BytesPerSlot(last.peakRssBytes, slots);
  state.counters["process_peak_per_slot"] = BytesPerSlot(last.processPeakBytes, slots);
}

void BM_MpPassHeap(benchmark::State& state) { MpPassHeap(state, false); }
void BM_MpPassHeapOnTheRealClock(benchmark::State& state) { MpPassHeap(state, true); }

// The commands of one pass, recorded as the tool sent them, sent again to a fresh
// line of the same scenario.
void BM_MpPass_Baseline(benchmark::State& state) {
  if (!Folder().ready) {
    state.SkipWithError("no recipe set (data/recipes) found");
    return;
  }
  const int slots = static_cast<int>(state.range(0));
  const bool latency = state.range(1) != 0;
  benchsupport::CommandRecorder recorder;
  const PassResult recorded = RunPass(slots, latency, false, &recorder);
  if (!recorded.failure.empty()) {
    state.SkipWithError(recorded.failure.c_str());
    return;
  }
  size_t sent = 0;
  for (auto _ : state) {
    plat::SetClock(std::make_shared<plat::VirtualClock>());
    auto simLine = sim::SimLine::Create(LineScenario(slots, latency), false);
    auto transport = simLine->MakeTransport();
    sent = recorder.Replay(*transport);
    plat::SetClock(nullptr);
  }
  state.counters["commands"] = static_cast<double>(sent);
}

void BM_MpPassOnTheRealClock(benchmark::State& state) {
  if (!Folder().ready) {
    state.SkipWithError("no recipe set (data/recipes) found");
    return;
  }
  const int slots = static_cast<int>(state.range(0));
  const bool latency = state.range(1) != 0;
  const PassResult onVirtualTime = RunPass(slots, latency);
  if (!onVirtualTime.failure.empty()) {
    state.SkipWithError(onVirtualTime.failure.c_str());
    return;
  }
  PassResult last;
  double wallSeconds = 0, testSeconds = 0;
  for (auto _ : state) {
    last = RunPass(slots, latency, false, nullptr, true);
    wallSeconds += last.passSeconds;
    testSeconds += last.lineSeconds;
    if (!last.failure.empty()) {
      state.SkipWithError(last.failure.c_str());
      return;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["device_s"] = onVirtualTime.passSeconds;
  state.counters["wall_over_device"] = wallSeconds / iterations / onVirtualTime.passSeconds;
  state.counters["test_device_s"] = onVirtualTime.lineSeconds;
  state.counters["test_wall_over_device"] = testSeconds / iterations / onVirtualTime.lineSeconds;
  state.counters["commands"] = static_cast<double>(last.commands);
}

void BM_MpPassOnTheRealClock_Baseline(benchmark::State& state) {
  PassResult last;
  if (!RunPassesOnVirtualTime(state, last)) return;
  state.counters["device_s"] = last.passSeconds;
  state.counters["test_device_s"] = last.lineSeconds;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_MpShift(benchmark::State& state) {
  if (!Folder().ready) {
    state.SkipWithError("no recipe set (data/recipes) found");
    return;
  }
  const int slots = static_cast<int>(state.range(0));
  const bool realClock = state.range(1) != 0;
  const int passes = static_cast<int>(state.range(2));
  struct Figures {
    double cpu = 0, heap = 0, rss = 0;
  };
  std::vector<Figures> each;
  for (auto _ : state) {
    each.clear();
    for (int i = 0; i < passes; ++i) {
      const double cpuBefore = ProcessCpuSeconds();
      const PassResult result = RunPass(slots, !realClock, false, nullptr, realClock);
      if (!result.failure.empty()) {
        state.SkipWithError(result.failure.c_str());
        return;
      }
      each.push_back({ProcessCpuSeconds() - cpuBefore, HeapInUse(), StatusBytes("VmRSS")});
      std::printf("pass %3d: CPU %8.1f ms, heap %8.2f MiB, resident %8.2f MiB, threads %.0f, transports kept %zu\n",
                  i + 1, each.back().cpu * 1e3, each.back().heap / 1048576.0, each.back().rss / 1048576.0,
                  StatusBytes("Threads") / 1024.0, plat::KeptTransportCount());
      std::fflush(stdout);
    }
  }
  const size_t n = std::min<size_t>(10, each.size() / 2);
  auto mean = [&](size_t from, double Figures::*figure) {
    double sum = 0;
    for (size_t i = from; i < from + n; ++i) sum += each[i].*figure;
    return sum / static_cast<double>(n);
  };
  if (n == 0) return;
  const size_t last = each.size() - n;
  state.counters["cpu_first_ms"] = mean(0, &Figures::cpu) * 1e3;
  state.counters["cpu_last_ms"] = mean(last, &Figures::cpu) * 1e3;
  state.counters["cpu_last_over_first"] = mean(last, &Figures::cpu) / mean(0, &Figures::cpu);
  state.counters["heap_first"] =
      benchmark::Counter(mean(0, &Figures::heap), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["heap_last"] =
      benchmark::Counter(mean(last, &Figures::heap), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["rss_first"] =
      benchmark::Counter(mean(0, &Figures::rss), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["rss_last"] =
      benchmark::Counter(mean(last, &Figures::rss), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

// 100 passes each (FERRO_SHIFT_PASSES sets another count: a pass on the real clock
// takes half a minute).
void ShiftArgs(benchmark::internal::Benchmark* b) {
  const char* passes = std::getenv("FERRO_SHIFT_PASSES");
  const long count = passes ? std::max(2L, std::strtol(passes, nullptr, 10)) : 100L;
  for (int clock : {0, 1}) b->Args({1, clock, count});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
}

void RealClockArgs(benchmark::internal::Benchmark* b) {
  for (int slots : {1, 8}) b->Args({slots, 1});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
}

void RealClockHeapArgs(benchmark::internal::Benchmark* b) {
  for (int slots : {8, 32}) b->Args({slots, 1});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
}

void PassArgs(benchmark::internal::Benchmark* b) {
  for (int latency : {0, 1})
    for (int slots : {1, 8, 32}) b->Args({slots, latency});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_MpPass)->Apply(PassArgs);
BENCHMARK(BM_MpPass_Baseline)->Apply(PassArgs);
BENCHMARK(BM_MpPassHeap)->Apply(PassArgs)->Iterations(1);
BENCHMARK(BM_MpPassHeapOnTheRealClock)->Apply(RealClockHeapArgs);
BENCHMARK(BM_MpPassOnTheRealClock)->Apply(RealClockArgs);
BENCHMARK(BM_MpPassOnTheRealClock_Baseline)->Apply(RealClockArgs);
BENCHMARK(BM_MpShift)->Apply(ShiftArgs);

}  // namespace
