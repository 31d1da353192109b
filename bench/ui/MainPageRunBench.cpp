// The window's thread during a run: the main page on a simulated line of 24 tester
// boards (the most the page starts at once), on virtual time, Scan then Start, while
// a 1 ms timer on the window's thread posts a no-op event to itself and notes how
// long each waited for the event loop.
//
//   BM_MainPageRun/24          wall time from Start to the run's end, with the window
//   counters: p50_us, p99_us   latency of the posted no-op event, 50th and 99th
//                              percentile over every iteration's run
//             max_us, probes   the worst latency and the number of events measured
//   BM_MainPageRun_Baseline/24 the same pass on the same line through CStationPass,
//                              with no window: ours / baseline is what the window
//                              adds to the run's CPU (the whole process's) and,
//                              beside it, to its wall time
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

// The line's headers come before Qt's, whose "slots" keyword they would meet.
#include "device/ErrorCodeTable.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "line/LineFolder.h"
#include "platform/Clock.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/TransportRegistry.h"
#include "run/RunState.h"
#include "run/StationPass.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "support/BenchExit.h"
#include "support/BenchToolFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/CImageButton.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/MainPageSlots.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Message boxes answer at once with their first button.
class QuietSink : public plat::IMessageSink {
 public:
  int Show(const std::string&, const std::string&, int buttons) override { return plat::FirstButtonAnswer(buttons); }
};

// The process is set up once: the application on the offscreen platform unless one is
// named, and a scratch tool folder for the MP station on 24 slotCount, made the current
// and the program folder, with the recipe set's ENG.ini on drive C.
struct BenchWindow {
  int argc = 1;
  char name[16] = "bench_ui";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  std::string logFolder;
  bool ready = false;
  BenchWindow() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
    // The application goes at the end of main, while Qt's own statics still live.
    benchsupport::AtExit([this] { app.reset(); });
    std::string folder, recipeFolder;
    line::FolderResult laid;
    if (!benchsupport::LayOutToolFolder("ferro-bench-window", "MP", kStationMP, 24, folder, laid, recipeFolder)) return;
    plat::SetDriveRoot('C', folder + "/drive_c");
    std::error_code copied;
    fs::copy_file(recipeFolder + "/ENG.ini", folder + "/Configuration/System/ENG.ini",
                  fs::copy_options::overwrite_existing, copied);
    if (copied) return;
    plat::SetMessageSink(std::make_shared<QuietSink>());
    plat::SetDeviceChangeSource(std::make_shared<plat::InjectedDeviceChangeSource>());
    g_bU2AMode = 0;
    g_strParamIniPath = kDefaultParamIniPath;
    g_ResultsFilePath = laid.resultsFile;
    InitErrorCodeTable();
    plat::InvalidateProfileCache();
    logFolder = laid.logFolder;
    ready = true;
  }
};

BenchWindow& Window() {
  static BenchWindow window;
  return window;
}

// Fresh tester boards with drives on the boot code and the sample recipe's flash.
std::shared_ptr<sim::SimLine> MakeLine(int slotCount) {
  const std::string text = "[line]\nslots = " + std::to_string(slotCount) +
                           "\nmode = tester\nseed = 5\n"
                           "[defaults]\nstate = boot\nserial = QXBENCH{slot}0001\nce_count = 4\ndies = 1\n"
                           "planes = 2\nblocks_per_die = 4096\npages_per_block = 256\npage_kb = 16\ncell = tlc\n"
                           "dram_mb = 256\nflash_id = 98 3C 98 B3 76 72 08\nbad_blocks = seed:2\n";
  sim::Scenario scenario;
  std::string error;
  sim::ParseScenario(text, scenario, error);
  return sim::SimLine::Create(std::move(scenario), false);
}

// A no-op event carrying the moment it was posted.
class ProbeEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  ProbeEvent() : QEvent(Kind()), posted(Clock::now()) {}
  Clock::time_point posted;
};

class Probe : public QObject {
 public:
  std::vector<double> waitsUs;

 protected:
  void customEvent(QEvent* event) override {
    if (event->type() != ProbeEvent::Kind()) return;
    const auto waited = Clock::now() - static_cast<ProbeEvent*>(event)->posted;
    waitsUs.push_back(std::chrono::duration<double, std::micro>(waited).count());
  }
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

void BM_MainPageRun(benchmark::State& state) {
  if (!Window().ready) {
    state.SkipWithError("no recipe set (data/recipes) found");
    return;
  }
  const int slotCount = static_cast<int>(state.range(0));
  Probe probe;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] { QCoreApplication::postEvent(&probe, new ProbeEvent); });
  bool finished = true;
  for (auto _ : state) {
    plat::SetClock(std::make_shared<plat::VirtualClock>());
    auto simLine = MakeLine(slotCount);
    auto previous = plat::SwapTransport(simLine->MakeTransport());
    {
      mainpage::CPropertyPage_QXMP page;
      page.Slots().SetEnumerate([&] {
        RefillRootDevice([&](ROOT_Device& record) {
          simLine->FillRootDevice(record);
          return true;
        });
      });
      page.resize(1366, 860);
      page.show();
      page.MarkInitialised();
      page.OnInitDialog();
      page.OnSetActive();
      QCoreApplication::processEvents();
      page.ScanButton()->click();

      const auto start = Clock::now();
      page.StartButton()->click();
      if (!page.RunActive()) finished = false;
      ticker.start();
      while (page.RunActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      ticker.stop();
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      QCoreApplication::processEvents();  // the probes already posted
    }
    mainpage::g_SlotPort.Clear();
    g_bStopAll = 0;
    plat::SwapTransport(previous);
    plat::SetClock(nullptr);
  }
  if (!finished) state.SkipWithError("the page did not start the run");
  state.counters["p50_us"] = Percentile(probe.waitsUs, 0.50);
  state.counters["p99_us"] = Percentile(probe.waitsUs, 0.99);
  state.counters["max_us"] = Percentile(probe.waitsUs, 1.0);
  state.counters["probes"] = static_cast<double>(probe.waitsUs.size());
}

// The same pass with no window: every slot of the line through CStationPass.
void BM_MainPageRun_Baseline(benchmark::State& state) {
  if (!Window().ready) {
    state.SkipWithError("no recipe set (data/recipes) found");
    return;
  }
  const int slotCount = static_cast<int>(state.range(0));
  for (auto _ : state) {
    plat::SetClock(std::make_shared<plat::VirtualClock>());
    auto simLine = MakeLine(slotCount);
    auto previous = plat::SwapTransport(simLine->MakeTransport());
    std::vector<PassSlot> passSlots;
    for (int n = 1; n <= slotCount; ++n) passSlots.push_back({n, simLine->Slot(n).DriveNumber()});
    CStationPass pass(passSlots, Window().logFolder);
    const auto start = Clock::now();
    pass.Run();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    plat::SwapTransport(previous);
    plat::SetClock(nullptr);
  }
}

}  // namespace

BENCHMARK(BM_MainPageRun)
    ->Arg(24)
    ->Iterations(3)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainPageRun_Baseline)
    ->Arg(24)
    ->Iterations(3)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
