// One IDENTIFY through the command object on the two test transports: the scripted
// mock (the tests' transport) and the simulator (a one-slot line on virtual time),
// in tester and U2A mode, on one thread. The baseline opens, sends the same block
// and closes through the same transport directly, so ours / baseline is the
// command object's share on that transport. The null transport across threads is
// in CommandOverheadBench.cpp, the SG_IO open in bench_platform.
//
//   BM_IdentifyOn/<sim>/<u2a>   sim 0: the mock, 1: the simulator
//
// The mock keeps a record of every open and command for its tests (path, block,
// a copy of the data, all in growing lists) and matches each command against its
// script under one mutex, so its figures mostly measure that, not what a device
// transport costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "platform/Clock.h"
#include "platform/MockTransport.h"
#include "platform/TransportRegistry.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"

namespace {

class AnswerHandle : public plat::IDeviceHandle {
 public:
  plat::ScsiResult Send(const plat::ScsiRequest&) override { return {}; }
};

// Notes the path of the last open and passes it on to `inner` (null: answers every
// request at once).
class PathSpy : public plat::IDeviceTransport {
 public:
  explicit PathSpy(std::shared_ptr<plat::IDeviceTransport> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    lastPath = path;
    if (inner_) return inner_->Open(path, osError);
    osError = 0;
    return std::make_unique<AnswerHandle>();
  }
  std::string lastPath;

 private:
  std::shared_ptr<plat::IDeviceTransport> inner_;
};

// The transport of one benchmark run installed for the process, with its line's
// port table in U2A mode; the previous transport and table come back after.
class Installed {
 public:
  Installed(bool simulator, bool u2a, int64_t commands) : mode_(u2a ? TransportMode::U2A : TransportMode::Tester) {
    plat::SetClock(std::make_shared<plat::VirtualClock>());
    if (simulator) {
      sim::Scenario scenario = sim::DefaultScenario(1, u2a ? sim::LineMode::U2A : sim::LineMode::Tester);
      scenario.commandMs = 0;
      line_ = sim::SimLine::Create(scenario, u2a);
      transport = line_->MakeTransport();
      drive = u2a ? 1 : line_->Slot(1).DriveNumber();
    }
    RefillRootDevice([&](ROOT_Device& record) {
      saved_ = record;
      if (line_) {
        line_->FillRootDevice(record);
      } else {
        record.mapCount = 1;
        SetRootText(record.map[0].name, "100");
        SetRootText(record.map[0].link, "/sys/devices/pci0000:00/usb1/1-1/block/sda");
      }
      return true;
    });
    // The block the command object sends and the path it opens, from one command.
    auto spy = std::make_shared<PathSpy>(transport);
    previous_ = plat::SwapTransport(spy);
    CDriveCommand probe(drive, mode_);
    uint8_t buffer[512];
    ok = probe.Identify(buffer) || !simulator;
    uint32_t error = 0;
    probe.GetLastCommand(cdb, error);
    path = spy->lastPath;
    if (!simulator) {
      mock_ = std::make_shared<plat::MockTransport>();
      std::vector<uint8_t> identify(512, 0);
      identify[0] = 0x40;
      mock_->Expect(cdb, sizeof cdb).In(512).AnyTimeout().Reply(identify).Times(static_cast<int>(commands));
      transport = mock_;
    }
    plat::SwapTransport(transport);
  }
  ~Installed() {
    plat::SwapTransport(previous_);
    RefillRootDevice([&](ROOT_Device& record) {
      record = saved_;
      return true;
    });
    plat::SetClock(nullptr);
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

  TransportMode Mode() const { return mode_; }
  bool MockComplained() const { return mock_ && !mock_->Problems().empty(); }

  std::shared_ptr<plat::IDeviceTransport> transport;
  int drive = 1;
  bool ok = false;
  uint8_t cdb[16] = {};
  std::string path;

 private:
  TransportMode mode_;
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::MockTransport> mock_;
  std::shared_ptr<plat::IDeviceTransport> previous_;
  ROOT_Device saved_{};
};

void BM_IdentifyOn(benchmark::State& state) {
  Installed installed(state.range(0) != 0, state.range(1) != 0, state.max_iterations);
  if (!installed.ok) {
    state.SkipWithError("the IDENTIFY was refused");
    return;
  }
  CDriveCommand command(installed.drive, installed.Mode());
  uint8_t buffer[512];
  for (auto _ : state) benchmark::DoNotOptimize(command.Identify(buffer));
  if (installed.MockComplained()) state.SkipWithError("the mock refused a command");
}

void BM_IdentifyOn_Baseline(benchmark::State& state) {
  Installed installed(state.range(0) != 0, state.range(1) != 0, state.max_iterations);
  if (!installed.ok) {
    state.SkipWithError("the IDENTIFY was refused");
    return;
  }
  uint8_t buffer[512];
  plat::ScsiRequest request;
  std::memcpy(request.cdb, installed.cdb, 16);
  request.direction = plat::DataDirection::In;
  request.data = buffer;
  request.length = 512;
  request.timeoutSeconds = 10;
  for (auto _ : state) {
    uint32_t error = 0;
    auto handle = installed.transport->Open(installed.path, error);
    if (handle) benchmark::DoNotOptimize(handle->Send(request));
  }
  if (installed.MockComplained()) state.SkipWithError("the mock refused a command");
}

void Kinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"sim", "u2a"});
  for (int simulator : {0, 1})
    for (int u2a : {0, 1}) b->Args({simulator, u2a});
}
BENCHMARK(BM_IdentifyOn)->Apply(Kinds);
BENCHMARK(BM_IdentifyOn_Baseline)->Apply(Kinds);

}  // namespace
