// The main of every benchmark executable: Google Benchmark's console output, then
// one line per benchmark that has a baseline in the same run. A baseline is the
// benchmark of the same name, arguments and thread count with "_Baseline" after its
// function name (BM_AesCbcEncrypt/1048576 and BM_AesCbcEncrypt_Baseline/1048576).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kBaselineSuffix = "_Baseline";

class BaselineRatioReporter : public benchmark::ConsoleReporter {
 public:
  BaselineRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the mean stands for the benchmark; without, its one run.
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.run_type == Run::RT_Aggregate && !mean) continue;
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
      auto& pair = times_[key];
      (baseline ? pair.baseline : pair.ours) = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    bool header = false;
    for (const auto& [name, pair] : times_) {
      if (pair.ours <= 0 || pair.baseline <= 0) continue;
      if (!header) {
        std::printf("\nAgainst the baseline (time of ours / time of the baseline; above 1: slower):\n");
        header = true;
      }
      std::printf("  %-50s %8.2f\n", name.c_str(), pair.ours / pair.baseline);
    }
  }

 private:
  struct Times {
    double ours = 0;
    double baseline = 0;
  };
  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BaselineRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
