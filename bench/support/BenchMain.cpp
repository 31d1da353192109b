// The main of every benchmark executable: Google Benchmark's console output, then
// one line per benchmark that has a baseline in the same run. A baseline is the
// benchmark of the same name, arguments and thread count with "_Baseline" after its
// function name (BM_AesCbcEncrypt/1048576 and BM_AesCbcEncrypt_Baseline/1048576).
// The ratio is CPU time over CPU time: on a loaded machine wall time at one thread
// measures the scheduler as much as the work. Wall time over wall time stands
// beside it for the benchmarks where waiting is the point (many threads, a window).
// Cleanups registered with benchsupport::AtExit run before main returns, while
// everything they may need still lives.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/BenchExit.h"

namespace {

std::vector<std::function<void()>>& Cleanups() {
  static auto* cleanups = new std::vector<std::function<void()>>;
  return *cleanups;
}

constexpr std::string_view kBaselineSuffix = "_Baseline";

class BaselineRatioReporter : public benchmark::ConsoleReporter {
 public:
  BaselineRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_.push_back(run.benchmark_name() + ": " + run.error_message);
        continue;
      }
      // With repetitions the median stands for the benchmark (a repetition the
      // load slowed moves it less than the mean); without, its one run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      std::string function = run.run_name.function_name;
      bool baseline = false;
      if (function.size() > kBaselineSuffix.size() &&
          function.compare(function.size() - kBaselineSuffix.size(), kBaselineSuffix.size(), kBaselineSuffix) == 0) {
        function.resize(function.size() - kBaselineSuffix.size());
        baseline = true;
      }
      // Ours and its baseline pair up by arguments and thread count, so a benchmark
      // run on several thread counts gives one ratio for each.
      std::string key = function;
      for (const std::string* part : {&run.run_name.args, &run.run_name.threads})
        if (!part->empty()) key += "/" + *part;
      Times& side = baseline ? times_[key].baseline : times_[key].ours;
      side.cpu = run.GetAdjustedCPUTime();
      side.wall = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    bool header = false;
    for (const auto& [name, pair] : times_) {
      if (pair.ours.cpu <= 0 || pair.baseline.cpu <= 0) continue;
      if (!header) {
        std::printf("\nAgainst the baseline (ours / the baseline; above 1: ours is slower):\n");
        std::printf("  %-50s %8s %8s\n", "", "CPU", "wall");
        header = true;
      }
      const double wall = pair.baseline.wall > 0 ? pair.ours.wall / pair.baseline.wall : 0;
      std::printf("  %-50s %8.2f %8.2f\n", name.c_str(), pair.ours.cpu / pair.baseline.cpu, wall);
    }
    if (!failed_.empty()) {
      std::printf("\nBenchmarks that could not run:\n");
      for (const std::string& line : failed_) std::printf("  %s\n", line.c_str());
    }
  }

  bool Failed() const { return !failed_.empty(); }

 private:
  struct Times {
    double cpu = 0;
    double wall = 0;
  };
  struct Pair {
    Times ours;
    Times baseline;
  };
  std::map<std::string, Pair> times_;
  std::vector<std::string> failed_;
};

}  // namespace

namespace benchsupport {

void AtExit(std::function<void()> cleanup) { Cleanups().push_back(std::move(cleanup)); }

}  // namespace benchsupport

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BaselineRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Newest first, as statics are destroyed.
  for (auto it = Cleanups().rbegin(); it != Cleanups().rend(); ++it) (*it)();
  std::fflush(stdout);
  // A benchmark that could not run fails the program (and bench.sh, and its test).
  return reporter.Failed() ? 1 : 0;
}
