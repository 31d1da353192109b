// The per-command cost of finding the installed device transport, on 1, 8 and 32
// threads at once. The baseline is a plain atomic load of a pointer: the least a
// shared lookup can cost.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "platform/MockTransport.h"
#include "platform/TransportRegistry.h"

namespace {

void InstallMock() {
  static const bool installed = [] {
    plat::SwapTransport(std::make_shared<plat::MockTransport>());
    return true;
  }();
  (void)installed;
}

void BM_CurrentTransport(benchmark::State& state) {
  InstallMock();
  for (auto _ : state) benchmark::DoNotOptimize(plat::CurrentTransport().get());
}
BENCHMARK(BM_CurrentTransport)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

std::atomic<int*> g_pointer{nullptr};

void BM_CurrentTransport_Baseline(benchmark::State& state) {
  static int value = 0;
  g_pointer.store(&value);
  for (auto _ : state) benchmark::DoNotOptimize(g_pointer.load(std::memory_order_acquire));
}
BENCHMARK(BM_CurrentTransport_Baseline)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

}  // namespace
