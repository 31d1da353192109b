// The command object's own cost per command: SendCommand through a transport that
// answers at once, so that what is measured is the object (path, open, request,
// result, close) and not a device. One object per thread, as one per slot: tester
// mode ("\\.\PhysicalDrive<N>") and U2A mode (the link of the slot's port in a
// 32-entry port table), on 1, 8 and 32 threads at once. The baseline opens, sends
// and closes through the same transport directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "platform/TransportRegistry.h"

namespace {

class NullHandle : public plat::IDeviceHandle {
 public:
  plat::ScsiResult Send(const plat::ScsiRequest&) override { return {}; }
};

class NullTransport : public plat::IDeviceTransport {
 public:
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string&, uint32_t& osError) override {
    osError = 0;
    return std::make_unique<NullHandle>();
  }
};

constexpr int kSlots = 32;

std::string LinkOf(int slot) {
  return "/sys/devices/pci0000:00/usb1/1-" + std::to_string(slot) + "/block/sd" + static_cast<char>('a' + slot % 26) +
         "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
}

void MakeLine() {
  static const bool made = [] {
    plat::SwapTransport(std::make_shared<NullTransport>());
    RefillRootDevice([](ROOT_Device& record) {
      record.mapCount = kSlots;
      for (int i = 0; i < kSlots; ++i) {
        SetRootText(record.map[i].name, std::to_string(100 + i));
        SetRootText(record.map[i].link, LinkOf(i + 1));
      }
      record.diskCount = kSlots;
      record.portCount = kSlots;
      return true;
    });
    return true;
  }();
  (void)made;
}

const uint8_t kIdentify[16] = {0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0, 0, 0, 0, 0, 0};

// Argument: 0 tester mode, 1 U2A mode.
void BM_SendCommand(benchmark::State& state) {
  MakeLine();
  const int slot = state.thread_index() % kSlots + 1;
  CDriveCommand command(slot, state.range(0) ? TransportMode::U2A : TransportMode::Tester);
  uint8_t buffer[512];
  for (auto _ : state) benchmark::DoNotOptimize(command.SendCommand(slot, kIdentify, true, buffer, 512, 10));
}
BENCHMARK(BM_SendCommand)->ArgName("u2a")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

void BM_SendCommand_Baseline(benchmark::State& state) {
  MakeLine();
  const int slot = state.thread_index() % kSlots + 1;
  const std::string path = state.range(0) ? LinkOf(slot) : "\\\\.\\PhysicalDrive" + std::to_string(slot);
  auto transport = plat::CurrentTransport();
  uint8_t buffer[512];
  plat::ScsiRequest request;
  std::memcpy(request.cdb, kIdentify, 16);
  request.direction = plat::DataDirection::In;
  request.data = buffer;
  request.length = 512;
  request.timeoutSeconds = 10;
  for (auto _ : state) {
    uint32_t error = 0;
    auto handle = transport->Open(path, error);
    benchmark::DoNotOptimize(handle->Send(request));
  }
}
BENCHMARK(BM_SendCommand_Baseline)->ArgName("u2a")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

}  // namespace
