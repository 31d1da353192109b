// Memory of a 48-slot simulated line as the program builds it (command log at the
// program's default size) and, for comparison, with the full log the tests keep.
// Every slot's drive takes the access key, 1,500 IDENTIFY commands (more than the
// program's log keeps) and a write-read pass of 64 MiB of one pattern, as a
// burn-in writes it. The counters give the resident memory the line added (run
// each benchmark in a process of its own, see docs/PERFORMANCE.md).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "platform/Clock.h"
#include "platform/TransportRegistry.h"
#include "sim/CommandLog.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"

namespace {

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void RunLine(benchmark::State& state, uint32_t logEntries) {
  constexpr int kSlots = 48;
  constexpr uint32_t kTransferSectors = 128;
  constexpr uint64_t kPassSectors = (64ull << 20) / 512;
  for (auto _ : state) {
    const double before = ResidentMiB();
    sim::Scenario scenario = sim::DefaultScenario(kSlots, sim::LineMode::Tester);
    scenario.commandMs = 0;
    scenario.commandLogEntries = logEntries;
    auto line = sim::SimLine::Create(scenario);
    auto previous = plat::SwapTransport(line->MakeTransport());
    std::vector<uint8_t> pattern(kTransferSectors * 512), back(pattern.size()), page(512);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    bool ok = true;
    for (int s = 1; s <= kSlots && ok; ++s) {
      // The default board is of kind 4, which takes block I/O in layout B.
      CDriveCommand cmd(line->Slot(s).DriveNumber(), TransportMode::Tester);
      ok = cmd.AP_Key(false) == 1;
      for (int i = 0; i < 1500 && ok; ++i) ok = cmd.Identify(page.data());
      for (uint64_t lba = 0; lba < kPassSectors && ok; lba += kTransferSectors)
        ok = cmd.WriteDataUDMA48Usb3(pattern.data(), kTransferSectors, lba);
      for (uint64_t lba = 0; lba < kPassSectors && ok; lba += kTransferSectors)
        ok = cmd.ReadDataUDMA48Usb3(back.data(), kTransferSectors, lba) && back == pattern;
    }
    if (!ok) state.SkipWithError("a command of the workload failed");
    const double after = ResidentMiB();
    state.counters["line_MiB"] = after - before;
    state.counters["per_slot_KiB"] = (after - before) * 1024.0 / kSlots;
    state.counters["log_entries"] = static_cast<double>(line->Slot(1).Log().Size());
    plat::SwapTransport(previous);
  }
}

void BM_Line48Memory_ProgramLog(benchmark::State& state) { RunLine(state, sim::kProgramCommandLogEntries); }
void BM_Line48Memory_FullLog(benchmark::State& state) { RunLine(state, static_cast<uint32_t>(sim::kFullCommandLog)); }

BENCHMARK(BM_Line48Memory_ProgramLog)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Line48Memory_FullLog)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
