// The write cost of the two file classes. Files a crash or power loss must never
// lose or leave half written (settings, serial counter, bad-block table text,
// results) are written to a temporary file, flushed and renamed into place
// (`WriteFileAtomic`, 4 KiB here); reports and run logs grow by appended lines that
// the system writes back in its own time (`AppendToFile`, one 100-byte line). The
// baselines write the same bytes without the flush and rename (a new file), and
// append them to a descriptor kept open.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/Files.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/ferro-bench-files-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return std::string(tmpl);
  }();
  return folder;
}

const std::string kBlock(4096, 'b');
const std::string kLine = std::string(98, 'l') + "\r\n";

void BM_DurableFileWrite(benchmark::State& state) {
  const std::string path = Folder() + "/durable.txt";
  for (auto _ : state) benchmark::DoNotOptimize(plat::WriteFileAtomic(path, kBlock));
}
BENCHMARK(BM_DurableFileWrite)->UseRealTime();

void BM_DurableFileWrite_Baseline(benchmark::State& state) {
  const std::string path = Folder() + "/plain.txt";
  for (auto _ : state) benchmark::DoNotOptimize(plat::WriteNewFile(path, kBlock));
}
BENCHMARK(BM_DurableFileWrite_Baseline)->UseRealTime();

void BM_ReportLineAppend(benchmark::State& state) {
  const std::string path = Folder() + "/report.txt";
  plat::WriteNewFile(path, std::string());
  for (auto _ : state) benchmark::DoNotOptimize(plat::AppendToFile(path, kLine));
}
BENCHMARK(BM_ReportLineAppend)->UseRealTime();

void BM_ReportLineAppend_Baseline(benchmark::State& state) {
  const std::string path = Folder() + "/open.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, kLine.data(), kLine.size()));
  ::close(fd);
}
BENCHMARK(BM_ReportLineAppend_Baseline)->UseRealTime();

}  // namespace
