// Settings (profile) reads and writes as the tool does them, key by key. Reads of
// the first, middle and last key of a 200- and a 2,000-key file on 1, 8 and 32
// threads, against a plain re-read of the whole file (what a tool without a cache
// would pay at least); the last key through a drive-letter path; reads of a file changed a moment ago (the cache cannot trust
// its time stamps yet); writes of one key, against a plain writer that scans the
// file's lines for the key and writes, flushes and renames the new text in; and the
// two writers in alternating pairs, each write's CPU time taken on its own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HostFiles.h"
#include "platform/Profile.h"
#include "platform/ProfileCache.h"

namespace {

constexpr int kSections = 10;

std::string FileName(int keys) { return "settings_" + std::to_string(keys) + ".ini"; }
std::string SystemPath(int keys) { return ".\\Configuration\\System\\" + FileName(keys); }
std::string HostPath(int keys) { return "Configuration/System/" + FileName(keys); }
// The same file on the tool drive (root "drive_c" below the current folder, as by
// default).
std::string DriveSystemPath(int keys) { return "C:\\MP_SSD_NODE\\" + FileName(keys); }
std::string DriveHostPath(int keys) { return "drive_c/MP_SSD_NODE/" + FileName(keys); }
std::string KeyName(int i) { return "Key_" + std::to_string(i); }
std::string SectionName(int s) { return "Section " + std::to_string(s); }

// A scratch tool folder (the current folder of the benchmark process) holding the
// 200- and 2,000-key files: 10 sections of 20 or 200 keys, keys numbered across
// the file.
void MakeToolFolder() {
  static const bool made = [] {
    char tmpl[] = "/tmp/ferro-bench-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
    mkdir("Configuration", 0777);
    mkdir("Configuration/System", 0777);
    mkdir("drive_c", 0777);
    mkdir("drive_c/MP_SSD_NODE", 0777);
    for (int keys : {200, 2000}) {
      std::string text;
      for (int s = 0; s < kSections; ++s) {
        text += "[" + SectionName(s) + "]\r\n";
        for (int k = 0; k < keys / kSections; ++k) {
          int i = s * (keys / kSections) + k;
          text += KeyName(i) + "=" + std::to_string(i * 7) + "\r\n";
        }
      }
      for (const std::string& path : {HostPath(keys), DriveHostPath(keys)})
        if (!plat::detail::WriteHostFile(path, O_CREAT | O_TRUNC, text.data(), text.size())) std::abort();
    }
    // File times well in the past: the cache trusts them at once.
    sleep(3);
    return true;
  }();
  (void)made;
}

struct Target {
  std::string section, key;
};
// Position 0: first key of the file, 1: middle, 2: last.
Target TargetOf(int keys, int position) {
  int i = position == 0 ? 0 : position == 1 ? keys / 2 : keys - 1;
  return {SectionName(i / (keys / kSections)), KeyName(i)};
}

void BM_SettingsRead(benchmark::State& state) {
  MakeToolFolder();
  int keys = static_cast<int>(state.range(0));
  Target t = TargetOf(keys, static_cast<int>(state.range(1)));
  std::string file = SystemPath(keys);
  char out[256];
  for (auto _ : state) {
    plat::GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", out, sizeof out, file.c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_SettingsRead_Baseline(benchmark::State& state) {
  MakeToolFolder();
  std::string path = HostPath(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plat::detail::ReadHostFile(path, 1u << 20));
}

void ReadArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"keys", "pos"});
  for (int keys : {200, 2000})
    for (int pos : {0, 1, 2}) b->Args({keys, pos});
  b->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
}
BENCHMARK(BM_SettingsRead)->Apply(ReadArgs);
BENCHMARK(BM_SettingsRead_Baseline)->Apply(ReadArgs);

// The last key through a drive-letter path: the drive root is looked up in the
// platform settings (environment, then the platform settings file) on each read.
void BM_SettingsReadDriveLetter(benchmark::State& state) {
  MakeToolFolder();
  int keys = static_cast<int>(state.range(0));
  Target t = TargetOf(keys, 2);
  std::string file = DriveSystemPath(keys);
  char out[256];
  for (auto _ : state) {
    plat::GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", out, sizeof out, file.c_str());
    benchmark::DoNotOptimize(out);
  }
}
void DriveLetterArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("keys")->Arg(200)->Arg(2000)->Threads(1)->Threads(32)->UseRealTime();
}
BENCHMARK(BM_SettingsReadDriveLetter)->Apply(DriveLetterArgs);

void BM_SettingsReadDriveLetter_Baseline(benchmark::State& state) {
  MakeToolFolder();
  std::string path = DriveHostPath(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plat::detail::ReadHostFile(path, 1u << 20));
}
BENCHMARK(BM_SettingsReadDriveLetter_Baseline)->Apply(DriveLetterArgs);

// The last key of a file whose time stamps the cache does not trust (as for a
// moment after any change): every read must make sure the file is still the same.
void BM_SettingsReadRecent(benchmark::State& state) {
  MakeToolFolder();
  int keys = static_cast<int>(state.range(0));
  Target t = TargetOf(keys, 2);
  std::string file = SystemPath(keys);
  plat::detail::SetCacheRacyWindowNs(1LL << 60);
  plat::InvalidateProfileCache();
  char out[256];
  for (auto _ : state) {
    plat::GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", out, sizeof out, file.c_str());
    benchmark::DoNotOptimize(out);
  }
  plat::detail::SetCacheRacyWindowNs(-1);
  plat::InvalidateProfileCache();
}
BENCHMARK(BM_SettingsReadRecent)->ArgName("keys")->Arg(200)->Arg(2000);

void BM_SettingsReadRecent_Baseline(benchmark::State& state) {
  MakeToolFolder();
  std::string path = HostPath(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plat::detail::ReadHostFile(path, 1u << 20));
}
BENCHMARK(BM_SettingsReadRecent_Baseline)->ArgName("keys")->Arg(200)->Arg(2000);

// One key (the middle one) written into a 200- and a 2,000-key file: read, change,
// write a new file, flush, rename. The baseline is a plain writer doing the same:
// it reads the file, scans its lines for the section and the key, puts the value
// in, and writes, flushes and renames the new text into place.
std::string WrittenHostPath(int keys) { return "Configuration/System/written_" + std::to_string(keys) + ".ini"; }

void CopyForWriting(int keys) {
  auto text = plat::detail::ReadHostFile(HostPath(keys), 1u << 20);
  if (!text || !plat::detail::WriteHostFile(WrittenHostPath(keys), O_CREAT | O_TRUNC, text->data(), text->size()))
    std::abort();
}

void BM_SettingsWrite(benchmark::State& state) {
  MakeToolFolder();
  const int keys = static_cast<int>(state.range(0));
  CopyForWriting(keys);
  const std::string file = ".\\Configuration\\System\\written_" + std::to_string(keys) + ".ini";
  const Target t = TargetOf(keys, 1);
  int n = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++n);
    plat::WritePrivateProfileString(t.section.c_str(), t.key.c_str(), value.c_str(), file.c_str());
  }
}
BENCHMARK(BM_SettingsWrite)->ArgName("keys")->Arg(200)->Arg(2000)->UseRealTime();

// Puts `value` for `key` of `section` into `text` by scanning its lines (the key is
// there, as in the benchmark).
void PutByLineScan(std::string& text, const std::string& section, const std::string& key, const std::string& value) {
  const std::string header = "[" + section + "]";
  bool inSection = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t lineEnd = end > at && text[end - 1] == '\r' ? end - 1 : end;
    std::string_view line(text.data() + at, lineEnd - at);
    if (!line.empty() && line.front() == '[') {
      inSection = line == header;
    } else if (inSection && line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
               line[key.size()] == '=') {
      const size_t valueAt = at + key.size() + 1;
      text.replace(valueAt, lineEnd - valueAt, value);
      return;
    }
    at = end + 1;
  }
}

// The plain writer: read, scan the lines, put the value in, write, flush, rename.
void PlainWrite(const std::string& path, const Target& t, const std::string& value) {
  const std::string temp = path + ".tmp";
  auto text = plat::detail::ReadHostFile(path, 1u << 20);
  PutByLineScan(*text, t.section, t.key, value);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  benchmark::DoNotOptimize(::write(fd, text->data(), text->size()));
  ::fsync(fd);
  ::close(fd);
  std::rename(temp.c_str(), path.c_str());
}

void BM_SettingsWrite_Baseline(benchmark::State& state) {
  MakeToolFolder();
  const int keys = static_cast<int>(state.range(0));
  CopyForWriting(keys);
  const std::string path = WrittenHostPath(keys);
  const Target t = TargetOf(keys, 1);
  int n = 0;
  for (auto _ : state) PlainWrite(path, t, std::to_string(++n));
}
BENCHMARK(BM_SettingsWrite_Baseline)->ArgName("keys")->Arg(200)->Arg(2000)->UseRealTime();

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The same two writers in pairs: each iteration writes one key with ours and one
// with the plain writer (each into a file of its own, the order switched from pair
// to pair), and takes the thread's CPU time of each. A load that changes over the
// run changes both sides of a pair alike, where the two benchmarks above run
// seconds apart. Counters: ours_us and plain_us, the median CPU time of a write;
// cpu_ratio, the median of the pairs' ours / plain.
void BM_SettingsWritePairs(benchmark::State& state) {
  MakeToolFolder();
  const int keys = static_cast<int>(state.range(0));
  CopyForWriting(keys);
  const std::string file = ".\\Configuration\\System\\written_" + std::to_string(keys) + ".ini";
  const std::string plainPath = "Configuration/System/plain_" + std::to_string(keys) + ".ini";
  {
    auto text = plat::detail::ReadHostFile(HostPath(keys), 1u << 20);
    if (!text || !plat::detail::WriteHostFile(plainPath, O_CREAT | O_TRUNC, text->data(), text->size())) std::abort();
  }
  const Target t = TargetOf(keys, 1);
  std::vector<double> ours, plain, ratios;
  int n = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++n);
    double oursNs = 0, plainNs = 0;
    for (int side = 0; side < 2; ++side) {
      const bool oursNow = (side == 0) == (n % 2 == 0);
      const int64_t from = ThreadCpuNs();
      if (oursNow) plat::WritePrivateProfileString(t.section.c_str(), t.key.c_str(), value.c_str(), file.c_str());
      else PlainWrite(plainPath, t, value);
      (oursNow ? oursNs : plainNs) = static_cast<double>(ThreadCpuNs() - from);
    }
    ours.push_back(oursNs / 1000);
    plain.push_back(plainNs / 1000);
    if (plainNs > 0) ratios.push_back(oursNs / plainNs);
  }
  state.counters["ours_us"] = Median(ours);
  state.counters["plain_us"] = Median(plain);
  state.counters["cpu_ratio"] = Median(ratios);
}
BENCHMARK(BM_SettingsWritePairs)->ArgName("keys")->Arg(200)->Arg(2000)->Iterations(100)->UseRealTime();

}  // namespace
